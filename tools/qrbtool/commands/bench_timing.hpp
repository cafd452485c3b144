#pragma once
// Timing repeated decodes of one file held in memory.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qrbtool {

struct Timings {
    double bestMs = 0;
    double medianMs = 0;
    std::size_t runs = 0;
};

// Decodes `file` into `image` `repeat` times, or when `repeat` is 0 until about `seconds`
// have passed (at least three runs). The file must decode completely.
Timings timeDecodes(std::span<const std::uint8_t> file, qrb::Bitmap& image, std::size_t repeat, double seconds);

// The median of the samples (the mean of the middle two for an even count).
double median(std::vector<double> samples);

} // namespace qrbtool
