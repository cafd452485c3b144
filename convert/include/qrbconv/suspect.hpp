#pragma once
// A page that decodes whole but leaves coded data unread after its last row: the library's
// rule (QRB_SUSPECT_UNREAD_BYTES in qrb/qrb.h, DecodeResult::suspect), under qrbconv's name.
// The format has no checksum; a bit flipped early in the coded data often still yields a
// page, which then ends long before the data do. The encoder's files, and every undamaged
// file measured (bench/decode/unread_remainder.cpp, docs/convert.md), leave at most a byte
// or two.

#include "qrb/decode.hpp"
#include "qrb/limits.hpp"

#include <cstdint>

namespace qrbconv {

inline constexpr std::uint64_t kSuspectUnreadBytes = qrb::kSuspectUnreadBytes;

inline bool isSuspect(const qrb::DecodeResult& decoded)
{
    return decoded.suspect;
}

} // namespace qrbconv
