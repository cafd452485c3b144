// Times encode() on every page of a folder of gzip PBM pages, with the default (best
// lossless) options.
//
//   qrb_encode_bench [pages-folder] [--benchmark_repetitions=N ...]

#include "page_set.hpp"
#include "qrb/encode.hpp"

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
        std::fprintf(stderr, "qrb_encode_bench: %s\n", error.c_str());
        return 1;
    }
    for (const auto& page : pages) {
        benchmark::RegisterBenchmark(("encode/" + page.name).c_str(), [&page](benchmark::State& state) {
            std::size_t bytes = 0;
            for (auto _ : state) {
                const auto result = qrb::encode(page.image);
                bytes = result.file.size();
                benchmark::DoNotOptimize(result.file.data());
            }
            state.counters["bytes"] = static_cast<double>(bytes);
            state.counters["Mpixel/s"] = benchmark::Counter(
                static_cast<double>(page.image.width) * page.image.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
