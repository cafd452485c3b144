// Decodes every page of a folder of gzip PBM pages as QRB, as CCITT G4 TIFF (libtiff) and
// as JBIG1 (jbigkit), each from memory, and prints a table of the times.
//
//   qrb_decode_bench [pages-folder] [--benchmark_repetitions=N ...]
//   qrb_decode_bench [pages-folder] --rounds=N
//
// With repetitions the table takes the fastest: other work on the machine only adds time.
// With rounds, Google Benchmark is left out: each of N rounds decodes every page once as
// QRB and once as G4 and replays its symbols once, page by page, and each cell keeps its
// fastest round. The two codecs of a page thus run moments apart under the same load, which
// keeps their ratio steady on a busy machine. JBIG is not timed in rounds.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Seconds that one call of `run` takes.
template <typename Run>
double timeOnce(Run&& run)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void keepFastest(double& cell, double seconds)
{
    if (cell == 0 || seconds < cell) {
        cell = seconds;
    }
}

void runRounds(int rounds, const std::vector<CodedPage>& coded, const std::vector<EntropyScript>& scripts,
               std::vector<PageResult>& results)
{
    qrb::Bitmap image;
    std::vector<std::uint8_t> rows;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < coded.size(); ++i) {
            const CodedPage& page = coded[i];
            if (page.files[kQrb].empty() || page.files[kG4].empty()) {
                continue;
            }
            keepFastest(results[i].seconds[kQrb], timeOnce([&] { return decodeQrb(page.files[kQrb], image); }));
            keepFastest(results[i].seconds[kG4], timeOnce([&] { return decodeG4(page.files[kG4], rows); }));
            keepFastest(results[i].entropySeconds,
                        timeOnce([&] { return replayEntropyScript(page.files[kQrb], scripts[i]); }));
        }
    }
    for (PageResult& result : results) {
        result.bytes[kJbig] = 0;
    }
}

void printStepCountLine(const char* name, const EntropyScript& s)
{
    const auto fetches = static_cast<double>(s.fetches);
    const auto owed = static_cast<double>(s.owedSteps);
    const auto runs = static_cast<double>(s.owedRuns);
    std::printf("%-14s %9.0f %9.0f %9.0f %6.1f%% %9.0f %9.1f\n", name, fetches, static_cast<double>(s.repeats), owed,
                fetches > 0 ? 100 * owed / fetches : 0.0, runs, runs > 0 ? owed / runs : 0.0);
}

void printStepCounts(const std::vector<PageResult>& results, const std::vector<EntropyScript>& scripts)
{
    std::printf("\n%-14s %9s %9s %9s %7s %9s %9s\n", "page", "fetches", "Repeats", "owed V0", "share", "owed runs",
                "per run");
    EntropyScript total;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const EntropyScript& s = scripts[i];
        total.fetches += s.fetches;
        total.repeats += s.repeats;
        total.owedSteps += s.owedSteps;
        total.owedRuns += s.owedRuns;
        printStepCountLine(results[i].name.c_str(), s);
    }
    printStepCountLine("total", total);
    std::printf("owed V0: steps that a Repeat owes, drawing no bits; owed runs: runs of them within a row.\n");
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::atoi(argv[i] + 9);
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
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

    if (rounds > 0) {
        runRounds(rounds, coded, scripts, results);
        printTable(stdout, results);
        printStepCounts(results, scripts);
        return 0;
    }
    TableReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printStepCounts(results, scripts);
    return 0;
}
