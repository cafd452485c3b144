#pragma once
// A bilevel image in memory: one bit per pixel, the first pixel of a row in the most
// significant bit of its first byte, rows `stride` bytes apart. Bits past the width belong
// to no pixel: the library writes them clear and equality ignores them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qrb {

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;  // bytes per row: (width + 7) / 8
    std::vector<std::uint8_t> bits;

    Bitmap() = default;
    Bitmap(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 0)
        : width(w), height(h), stride((w + 7) / 8), bits(std::size_t{(w + 7) / 8} * h, fill)
    {
    }

    std::span<std::uint8_t> row(std::uint32_t y) { return {bits.data() + std::size_t{y} * stride, stride}; }
    std::span<const std::uint8_t> row(std::uint32_t y) const
    {
        return {bits.data() + std::size_t{y} * stride, stride};
    }
    int pixel(std::uint32_t x, std::uint32_t y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void setPixel(std::uint32_t x, std::uint32_t y, int value)
    {
        auto& byte = row(y)[x >> 3];
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        byte = static_cast<std::uint8_t>(value != 0 ? byte | mask : byte & ~mask);
    }

    // The same size and the same pixels, whatever the strides and the bits past the width.
    friend bool operator==(const Bitmap& a, const Bitmap& b)
    {
        if (a.width != b.width || a.height != b.height) {
            return false;
        }
        const std::size_t whole = a.width / 8;
        const auto tailMask = static_cast<std::uint8_t>(0xFF00u >> (a.width & 7));
        for (std::uint32_t y = 0; y < a.height; ++y) {
            const auto ra = a.row(y);
            const auto rb = b.row(y);
            if (!std::equal(ra.begin(), ra.begin() + static_cast<std::ptrdiff_t>(whole), rb.begin())) {
                return false;
            }
            if ((a.width & 7) != 0 && ((ra[whole] ^ rb[whole]) & tailMask) != 0) {
                return false;
            }
        }
        return true;
    }
};

} // namespace qrb
