#pragma once
// Bitmaps for round trips: seeded random images of many kinds, and comparison that looks
// at the pixels only.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <random>
#include <string>

namespace qrb::test {

enum class Pattern {
    Noise,          // independent pixels of one density
    Runs,           // runs of random lengths
    VerticalLines,  // thin vertical lines, drifting by a pixel now and then
    HorizontalLines,
    Stripes,
    Checkerboard,
    Blank,
    Solid,
};

const char* patternName(Pattern pattern);

// An image of `pattern`; `density` is the share of set pixels where the pattern has one.
Bitmap makeImage(Pattern pattern, std::uint32_t width, std::uint32_t height, double density, std::mt19937& random);

// Equal within the width of every row; bits past the width are ignored.
bool samePixels(const Bitmap& a, const Bitmap& b);

// Where the first difference lies, for failure messages.
std::string firstDifference(const Bitmap& a, const Bitmap& b);

} // namespace qrb::test
