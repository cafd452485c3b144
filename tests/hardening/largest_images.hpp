#pragma once
// Files whose header describes the largest image the format has, 65,535 x 65,535, with
// little or no coded data, and the bound on what a load of them may hold.

#include "entropy/adaptive_model.hpp"
#include "format/header.hpp"

#include <cstdint>
#include <vector>

namespace qrb::hardening {

inline constexpr std::uint16_t kLargestSide = 65535;
inline constexpr std::uint32_t kLargestBytesPerLine = paddedBytesPerLine(kLargestSide);  // 8,192

// What a load may hold at once: the input buffer of five rows, the twelve pair models and
// twelve small models, and three row buffers of bytes per line + 1. Nothing depends on
// the coded data. For the largest image this is 175,843 bytes.
constexpr std::uint64_t loadMemoryBound(std::uint32_t bytesPerLine)
{
    return 5ull * bytesPerLine + 12 * sizeof(PairModel) + 12 * sizeof(SmallModel) + 3 * (bytesPerLine + 1ull);
}

// The coded data "Repeat with a count of 0": the first pair read is the end symbol (modes
// 11 and 12), whose 11 reads the count 0, which owes 4,294,967,295 steps of V0. They draw
// no bits, so every row after it is rebuilt from repeats alone. With flag bits, the first
// flag bit (0) comes before the pair.
std::vector<std::uint8_t> repeatCountZero(bool flagBits);

// A header for the largest image, then `coded`.
std::vector<std::uint8_t> largestImageFile(std::uint16_t modeWord, const std::vector<std::uint8_t>& coded);

// `count` bytes of noise from a fixed seed.
std::vector<std::uint8_t> noise(std::size_t count, std::uint32_t seed);

} // namespace qrb::hardening
