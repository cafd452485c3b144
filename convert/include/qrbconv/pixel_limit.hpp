#pragma once
// What a QRB header claims before a pixel is decoded: its pixels against --max-pixels, and
// the memory converting it takes.

#include "qrbconv/error.hpp"

#include "qrb/info.hpp"

#include <cstdint>
#include <string>

namespace qrbconv {

// Past any real page (a large-format drawing at 600 dpi is under 600 Mpx), far below the
// 4.3 Gpx a 24-byte header can claim.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 30;

// A Refused failure when the image has more than `maxPixels` pixels (0: no limit).
Outcome refuseOverPixelLimit(const qrb::FileInfo& info, std::uint64_t maxPixels, const std::string& name);

// The bytes of the decoded bitmap.
std::uint64_t bitmapBytes(const qrb::FileInfo& info);

} // namespace qrbconv
