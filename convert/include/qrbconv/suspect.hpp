#pragma once
// A page that decodes whole but leaves coded data unread after its last row. The format
// has no checksum; a bit flipped early in the coded data often still yields a page, which
// then ends long before the data do. The encoder's files, and every undamaged file
// measured (bench/decode/unread_remainder.cpp, docs/convert.md), leave at most a byte or
// two, so more than kSuspectUnreadBytes is taken as damage that decoded to a page.

#include "qrb/decode.hpp"

#include <cstdint>

namespace qrbconv {

inline constexpr std::uint64_t kSuspectUnreadBytes = 1;

// Complete, and more than kSuspectUnreadBytes of coded data left unread.
inline bool isSuspect(const qrb::DecodeResult& decoded)
{
    return decoded.complete() && decoded.codedBytesUnread() > kSuspectUnreadBytes;
}

} // namespace qrbconv
