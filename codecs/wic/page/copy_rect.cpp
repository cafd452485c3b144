#include "page/copy_rect.hpp"

#include <cstddef>

namespace qrbwic {

namespace {

// Eight pixels of `row` from pixel `first` on, as white-is-one bits; pixels past the
// row's end come out as 0 and are masked by the caller.
std::uint8_t eightPixels(const std::uint8_t* row, std::size_t rowBytes, std::uint64_t first)
{
    const std::size_t at = static_cast<std::size_t>(first >> 3);
    const unsigned shift = static_cast<unsigned>(first & 7);
    unsigned bits = unsigned{row[at]} << 8;
    if (at + 1 < rowBytes) {
        bits |= row[at + 1];
    }
    return static_cast<std::uint8_t>(~(bits << shift >> 8));
}

} // namespace

CopyOutcome copyRect(const qrb::Bitmap& page, const PixelRect& rect, std::uint32_t stride, std::uint32_t bufferSize,
                     std::uint8_t* buffer)
{
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 ||
        std::uint64_t(rect.x) + std::uint64_t(rect.width) > page.width ||
        std::uint64_t(rect.y) + std::uint64_t(rect.height) > page.height) {
        return CopyOutcome::OutsidePage;
    }
    const std::uint32_t width = static_cast<std::uint32_t>(rect.width);
    const std::uint32_t height = static_cast<std::uint32_t>(rect.height);
    const std::uint32_t rowBytes = (width + 7) / 8;
    if (stride < rowBytes) {
        return CopyOutcome::StrideTooSmall;
    }
    if (std::uint64_t{stride} * (height - 1) + rowBytes > bufferSize) {
        return CopyOutcome::BufferTooSmall;
    }
    const auto lastMask = static_cast<std::uint8_t>((width & 7) == 0 ? 0xFF : 0xFF00u >> (width & 7));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* source = page.row(static_cast<std::uint32_t>(rect.y) + y).data();
        std::uint8_t* out = buffer + std::size_t{stride} * y;
        for (std::uint32_t i = 0; i < rowBytes; ++i) {
            out[i] = eightPixels(source, page.stride, std::uint64_t(rect.x) + 8u * i);
        }
        out[rowBytes - 1] &= lastMask;
    }
    return CopyOutcome::Copied;
}

} // namespace qrbwic
