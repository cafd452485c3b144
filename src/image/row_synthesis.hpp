#pragma once
// The in-between row of a synthesised pair, built from the coded rows above and below.

#include <cstdint>

namespace qrb {

// Fills the first `bytesPerLine` bytes of `synth` from `upper` and `lower` over `width`
// pixels. Pixels set in both stay set, clear in both are clear; where they differ a pixel
// is cleared only by the neighbour rule. Bits past the width stay set. The rows hold at
// least (width + 7) / 8 bytes, and bytesPerLine is at least that.
void synthesizeRow(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* synth,
                   std::uint32_t width, std::uint32_t bytesPerLine);

} // namespace qrb
