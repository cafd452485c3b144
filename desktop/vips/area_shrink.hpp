#pragma once
// Decoded rows averaged into a page `factor` times smaller on each side, as they arrive:
// each output pixel is the grey level (0 black, 255 white) of the block of factor x factor
// pixels it covers, the blocks at the right and bottom edges as far as the page goes. Only
// the counts of the block row being decoded are kept, so a page of any size shrinks in
// the memory of its output. Rows never handed in count as white.

#include "qrb/decode.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qrb::desktop {

struct AreaShrink {
    std::uint32_t width = 0;   // of the page
    std::uint32_t height = 0;
    std::uint32_t factor = 1;
    std::span<std::uint8_t> out;  // shrunkSize(width) x shrunkSize(height) bytes, filled white
    std::vector<std::uint32_t> blacks;  // black pixels of each block of the current block row
    std::uint32_t blockRow = 0;
    bool pending = false;  // blacks hold counts not yet written out
};

// ceil(size / factor): no pixel of the page is left out.
std::uint32_t shrunkSize(std::uint32_t size, std::uint32_t factor);

// Ready to take the rows of a page of width x height into `out` (filled white here).
AreaShrink startShrink(std::uint32_t width, std::uint32_t height, std::uint32_t factor, std::span<std::uint8_t> out);

// One decoded row (black is 1), at its upright place.
void addRow(AreaShrink& shrink, const DecodedRow& row);

// Writes out the block row still being counted.
void finishShrink(AreaShrink& shrink);

} // namespace qrb::desktop
