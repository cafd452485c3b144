// Decodes every page of a folder of gzip PBM pages as QRB, as CCITT G4 TIFF (libtiff) and
// as JBIG1 (jbigkit), each from memory, and prints a table of the times.
//
//   qrb_decode_bench [pages-folder] [--benchmark_repetitions=N ...]
//
// With repetitions the table takes the fastest: other work on the machine only adds time.
//
// The folder defaults to the repository's testdata/pages. Every coded page is decoded once
// and compared with the original before any timing.

#include "bench_table.hpp"
#include "entropy_replay.hpp"
#include "g4_codec.hpp"
#include "jbig_codec.hpp"
#include "page_set.hpp"
#include "qrb_codec.hpp"

#include "qrb/info.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace qrb::bench;

struct CodedPage {
    qrb::Bitmap original;
    std::array<std::vector<std::uint8_t>, kCodecCount> files;
};

bool decodesToOriginal(Codec codec, const CodedPage& page)
{
    if (codec == kQrb) {
        qrb::Bitmap image;
        if (!decodeQrb(page.files[kQrb], image)) {
            return false;
        }
        // The pages are 1 = black; a QRB file may code black as 0.
        if (!qrb::describe(page.files[kQrb])->oneIsBlack) {
            for (std::uint32_t y = 0; y < image.height; ++y) {
                for (std::uint32_t x = 0; x < image.width; ++x) {
                    image.setPixel(x, y, image.pixel(x, y) ^ 1);
                }
            }
        }
        return image == page.original;
    }
    std::vector<std::uint8_t> rows;
    const bool ok = codec == kG4 ? decodeG4(page.files[kG4], rows) : decodeJbig(page.files[kJbig], rows);
    return ok && rows == page.original.bits;
}

void registerDecode(Codec codec, const std::string& name, const CodedPage& page)
{
    const double megapixels = static_cast<double>(page.original.width) * page.original.height / 1e6;
    auto* bench = benchmark::RegisterBenchmark(
        TableReporter::benchmarkName(codec, name).c_str(), [codec, &page, megapixels](benchmark::State& state) {
            qrb::Bitmap image;
            std::vector<std::uint8_t> rows;
            for (auto _ : state) {
                bool ok = false;
                switch (codec) {
                case kQrb:
                    ok = decodeQrb(page.files[kQrb], image);
                    break;
                case kG4:
                    ok = decodeG4(page.files[kG4], rows);
                    break;
                default:
                    ok = decodeJbig(page.files[kJbig], rows);
                    break;
                }
                benchmark::DoNotOptimize(ok);
                benchmark::ClobberMemory();
            }
            state.counters["Mpx/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
        });
    bench->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
    });
}

// QRB's symbol decoding alone: the page's reads replayed with fresh models.
void registerEntropy(const std::string& name, const std::vector<std::uint8_t>& file, const EntropyScript& script,
                     double megapixels)
{
    auto* bench = benchmark::RegisterBenchmark(
        TableReporter::entropyBenchmarkName(name).c_str(), [&file, &script, megapixels](benchmark::State& state) {
            for (auto _ : state) {
                bool ok = replayEntropyScript(file, script);
                benchmark::DoNotOptimize(ok);
                benchmark::ClobberMemory();
            }
            state.counters["Mpx/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
        });
    bench->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
    });
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string folder = argc > 1 ? argv[1] : QRB_BENCH_PAGES;

    std::string error;
    std::vector<Page> pages = loadPages(folder, error);
    if (pages.empty()) {
        std::fprintf(stderr, "qrb_decode_bench: %s\n", error.c_str());
        return 1;
    }

    // Coded pages and results live until the run ends; the benchmarks refer to them.
    std::vector<CodedPage> coded(pages.size());
    std::vector<EntropyScript> scripts(pages.size());
    std::vector<PageResult> results(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        CodedPage& page = coded[i];
        page.original = std::move(pages[i].image);
        results[i].name = pages[i].name;
        results[i].pixels = std::uint64_t{page.original.width} * page.original.height;
        std::string qrbError;
        page.files[kQrb] = encodeQrb(page.original, qrbError);
        page.files[kG4] = encodeG4(page.original);
        page.files[kJbig] = encodeJbig(page.original);
        for (std::size_t c = 0; c < kCodecCount; ++c) {
            const auto codec = static_cast<Codec>(c);
            if (page.files[c].empty()) {
                std::fprintf(stderr, "qrb_decode_bench: %s: no %s file%s%s\n", pages[i].name.c_str(), codecName(codec),
                             codec == kQrb ? ": " : "", codec == kQrb ? qrbError.c_str() : "");
                continue;
            }
            if (!decodesToOriginal(codec, page)) {
                std::fprintf(stderr, "qrb_decode_bench: %s: the %s decode differs from the page\n",
                             pages[i].name.c_str(), codecName(codec));
                return 1;
            }
            results[i].bytes[c] = page.files[c].size();
            registerDecode(codec, pages[i].name, page);
        }
        if (page.files[kQrb].empty()) {
            continue;
        }
        auto script = recordEntropyScript(page.files[kQrb]);
        if (!script || !replayEntropyScript(page.files[kQrb], *script)) {
            std::fprintf(stderr, "qrb_decode_bench: %s: the symbol replay does not end where the decode does\n",
                         pages[i].name.c_str());
            return 1;
        }
        scripts[i] = std::move(*script);
        registerEntropy(pages[i].name, page.files[kQrb],  scripts[i],
                        static_cast<double>(results[i].pixels) / 1e6);
    }

    TableReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
