#pragma once
// Copying a rectangle of a page out as WIC's 1-bit black-and-white pixels: 0 is black and 1
// white, the leftmost pixel in the most significant bit, rows `stride` bytes apart.

#include "qrb/bitmap.hpp"

#include <cstdint>

namespace qrbwic {

struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class CopyOutcome {
    Copied,
    OutsidePage,  // the rectangle is empty or reaches outside the page
    StrideTooSmall,
    BufferTooSmall,
};

// Writes the rectangle's rows of `page` (1 is black) into `buffer` of `bufferSize` bytes:
// (width + 7) / 8 bytes a row, the bits past the width clear; the rest of each stride is
// left as it was. Checks everything before writing a byte.
CopyOutcome copyRect(const qrb::Bitmap& page, const PixelRect& rect, std::uint32_t stride, std::uint32_t bufferSize,
                     std::uint8_t* buffer);

} // namespace qrbwic
