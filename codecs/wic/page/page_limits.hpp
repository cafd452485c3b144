#pragma once
// How much of a page the codec takes on: the pixel limit, and how many bytes of a stream
// it reads for a page of a given size.

#include "qrb/limits.hpp"
#include "qrb/qrb.h"

#include <cstdint>

namespace qrbwic {

// Pages of more pixels are refused before any pixel memory is taken: 2^30 pixels, the
// limit qrbtool converts under too, is a 128 MiB bitmap.
inline constexpr std::uint64_t kMaxPixels = qrb::kDefaultMaxPixels;

inline constexpr std::uint32_t kHeaderBytes = QRB_HEADER_SIZE;

// The most bytes read from a stream for a page of `pixels`: the header, four coded bits a
// pixel (real pages need a small fraction of one), and 64 KiB for tiny pages. What a
// stream holds beyond is never read, so an endless or padded stream cannot take more
// memory than the page it claims; the decoder sees the coded data end there.
constexpr std::uint64_t readBudget(std::uint64_t pixels)
{
    return kHeaderBytes + pixels / 2 + (std::uint64_t{1} << 16);
}

} // namespace qrbwic
