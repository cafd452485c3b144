// What proving an output costs, per format: writing each page of testdata/pages (as
// qrbtool convert does, from the decoded page in memory) against reading that output back
// and comparing it with the page (qrbconv/page_proof.hpp). The ratio is what --no-proof
// saves.
//
//   qrb_proof_bench [pages-folder] [--benchmark_repetitions=N ...]

#include "page_set.hpp"

#include "qrbconv/format.hpp"
#include "qrbconv/format_io.hpp"
#include "qrbconv/page_proof.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string folder = argc > 1 ? argv[1] : QRB_BENCH_PAGES;
    std::string error;
    const auto pages = qrb::bench::loadPages(folder, error);
    if (pages.empty()) {
        std::fprintf(stderr, "qrb_proof_bench: %s\n", error.c_str());
        return 1;
    }
    for (const auto& row : qrbconv::formatTable()) {
        const qrbconv::ImageFormat format = row.format;
        const std::string key(row.key);
        benchmark::RegisterBenchmark(("write/" + key).c_str(), [&pages, format](benchmark::State& state) {
            for (auto _ : state) {
                for (const auto& page : pages) {
                    auto file = qrbconv::ioOf(format).write({page.image, true, 1, 300}, "");
                    benchmark::DoNotOptimize(file.ok());
                }
            }
            state.counters["pages"] = static_cast<double>(pages.size());
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("prove/" + key).c_str(), [&pages, format](benchmark::State& state) {
            std::vector<std::vector<std::uint8_t>> files;
            for (const auto& page : pages) {
                files.push_back(qrbconv::ioOf(format).write({page.image, true, 1, 300}, "").value());
            }
            for (auto _ : state) {
                for (std::size_t i = 0; i < pages.size(); ++i) {
                    const auto wrong = qrbconv::proveImage(format, files[i], {pages[i].image, true, 1, 300}, "page");
                    if (wrong) {
                        state.SkipWithError(wrong->message().c_str());
                    }
                }
            }
            state.counters["pages"] = static_cast<double>(pages.size());
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
