#include "encoder/row_store.hpp"

#include <bit>
#include <cstring>

namespace qrb {

RowStore::RowStore(const Bitmap& image, bool bottomUp)
    : width_(image.width), height_(image.height), bytesPerLine_((image.width + 7) / 8)
{
    // Each byte is written once: the all-set row, then every row and its spare byte.
    bytes_.reset(new std::uint8_t[(std::size_t{height_} + 1) * stride()]);
    std::memset(bytes_.get(), 0xFF, stride());
    for (std::uint32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = bytes_.get() + (std::size_t{y} + 1) * stride();
        std::memcpy(row, image.row(bottomUp ? height_ - 1 - y : y).data(), bytesPerLine_);
        row[bytesPerLine_] = 0;
    }
}

namespace {

// The bits of the last byte that hold pixels.
std::uint8_t lastByteMask(std::uint32_t width)
{
    const std::uint32_t used = width & 7;
    return used == 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(0xFF00u >> used);
}

} // namespace

bool sameWithinWidth(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width)
{
    const std::uint32_t whole = width / 8;
    if (std::memcmp(a, b, whole) != 0) {
        return false;
    }
    return (width & 7) == 0 || ((a[whole] ^ b[whole]) & lastByteMask(width)) == 0;
}

std::uint64_t pixelsDiffering(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width)
{
    const std::uint32_t bytes = (width + 7) / 8;
    if (bytes == 0) {
        return 0;
    }
    std::uint64_t count = 0;
    std::uint32_t i = 0;
    for (; i + 8 < bytes; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        count += static_cast<std::uint64_t>(std::popcount(x ^ y));
    }
    for (; i + 1 < bytes; ++i) {
        count += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(a[i] ^ b[i])));
    }
    count += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>((a[i] ^ b[i]) & lastByteMask(width))));
    return count;
}

} // namespace qrb
