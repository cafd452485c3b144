#pragma once
// QRB through the library's public API.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qrb::bench {

// The page as a QRB file at the encoder's best lossless settings; empty, with `error` set,
// when it cannot be had.
std::vector<std::uint8_t> encodeQrb(const Bitmap& page, std::string& error);

// Decodes `file` into `image`, which keeps its buffer from one call to the next. False
// unless every row was decoded.
bool decodeQrb(const std::vector<std::uint8_t>& file, Bitmap& image);

} // namespace qrb::bench
