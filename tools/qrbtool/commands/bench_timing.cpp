#include "commands/bench_timing.hpp"

#include "qrb/decode.hpp"

#include <algorithm>
#include <chrono>

namespace qrbtool {

namespace {

constexpr std::size_t kMinimumRuns = 3;
constexpr std::size_t kMaximumRuns = 1000000;

} // namespace

double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0;
    }
    const std::size_t middle = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle), samples.end());
    const double upper = samples[middle];
    if (samples.size() % 2 == 1) {
        return upper;
    }
    const double lower = *std::max_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

Timings timeDecodes(std::span<const std::uint8_t> file, qrb::Bitmap& image, std::size_t repeat, double seconds)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    samples.reserve(repeat > 0 ? repeat : 1024);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        const auto before = Clock::now();
        const qrb::DecodeResult result = qrb::decode(file, image);
        const auto after = Clock::now();
        (void)result;
        samples.push_back(std::chrono::duration<double, std::milli>(after - before).count());
        if (repeat > 0 ? samples.size() >= repeat
                       : (samples.size() >= kMinimumRuns && after >= deadline) || samples.size() >= kMaximumRuns) {
            break;
        }
    }
    Timings timings;
    timings.runs = samples.size();
    timings.bestMs = *std::min_element(samples.begin(), samples.end());
    timings.medianMs = median(std::move(samples));
    return timings;
}

} // namespace qrbtool
