#pragma once
// A row's changing elements as a sorted list, so that the mode search finds b1, b2 and
// the ends of spans by stepping through a list instead of scanning pixels again for every
// position it tries. Each list answers exactly as nextChange does on its row.

#include <cstdint>
#include <vector>

namespace qrb {

struct ChangeList {
    // Positions 1 to width - 1 whose pixel differs from the one before, then the width
    // twice, so that the change after any listed change can be read without a check.
    std::vector<std::uint32_t> at;
    std::uint32_t count = 0;  // changes before the sentinels
    int firstPixel = 0;       // the pixel at position 0
    const std::uint8_t* row = nullptr;  // the row buffer the list was made from

    // The pixel at change i (i < count): changes alternate from the first pixel's colour.
    int pixelAtChange(std::uint32_t i) const { return firstPixel ^ 1 ^ static_cast<int>(i & 1); }
};

// Fills `list` with the changes of `row` (a padded row buffer of `width` pixels).
void listChanges(const std::uint8_t* row, std::uint32_t width, ChangeList& list);

} // namespace qrb
