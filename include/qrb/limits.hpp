#pragma once
// The format's limits and the library's default pixel limit for C++, from qrb/qrb.h: the
// largest image the project's programs decode unless told otherwise (qrbtool's
// --max-pixels default, the image loaders that run inside other people's programs).

#include "qrb/qrb.h"

#include <cstddef>
#include <cstdint>

namespace qrb {

inline constexpr std::uint64_t kDefaultMaxPixels = QRB_DEFAULT_MAX_PIXELS;
inline constexpr std::size_t kFileHeaderBytes = QRB_HEADER_SIZE;
inline constexpr std::uint32_t kMaxSide = QRB_MAX_SIDE;
inline constexpr std::uint64_t kSuspectUnreadBytes = QRB_SUSPECT_UNREAD_BYTES;

} // namespace qrb
