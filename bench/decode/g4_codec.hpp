#pragma once
// CCITT Group 4 TIFF through libtiff, written to and read from memory: one strip per page,
// 0 = white (MinIsWhite), so that the bits are those of the page as they are.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <vector>

namespace qrb::bench {

// The page as a G4 TIFF file; empty when libtiff refuses it.
std::vector<std::uint8_t> encodeG4(const Bitmap& page);

// Decodes the TIFF in `file` into `rows` (height rows of (width + 7) / 8 bytes), sizing it
// on first use. False when libtiff reports an error.
bool decodeG4(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& rows);

} // namespace qrb::bench
