#pragma once
// The largest image the project's programs decode unless told otherwise: qrbtool's
// --max-pixels default, and the fixed limit of the image loaders that run inside other
// people's programs (the gdk-pixbuf loader, the Qt plugin).

#include <cstdint>

namespace qrb {

// Past any real page (a large-format drawing at 600 dpi is under 600 Mpx), far below the
// 4.3 Gpx a 24-byte header can claim.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 30;

} // namespace qrb
