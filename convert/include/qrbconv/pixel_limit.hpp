#pragma once
// What a QRB header claims before a pixel is decoded: its pixels against --max-pixels, and
// the memory converting it takes.

#include "qrbconv/error.hpp"

#include "qrb/info.hpp"
#include "qrb/limits.hpp"

#include <cstdint>
#include <string>

namespace qrbconv {

// --max-pixels' default: the library's, which the desktop loaders and the WIC codec use too.
inline constexpr std::uint64_t kDefaultMaxPixels = qrb::kDefaultMaxPixels;

// A Refused failure when the image has more than `maxPixels` pixels (0: no limit).
Outcome refuseOverPixelLimit(const qrb::FileInfo& info, std::uint64_t maxPixels, const std::string& name);

// The bytes of the decoded bitmap.
std::uint64_t bitmapBytes(const qrb::FileInfo& info);

} // namespace qrbconv
