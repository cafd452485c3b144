#pragma once
// JBIG1 through jbigkit's library, to and from memory: one plane, sequential, the
// library's default options.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <vector>

namespace qrb::bench {

// The page as a JBIG1 stream (1 = black, as in PBM).
std::vector<std::uint8_t> encodeJbig(const Bitmap& page);

// Decodes `file` into `rows` (height rows of (width + 7) / 8 bytes), sizing it on first
// use. False when the stream is refused or incomplete.
bool decodeJbig(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& rows);

} // namespace qrb::bench
