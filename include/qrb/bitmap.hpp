#pragma once
// A bilevel image in memory: one bit per pixel, the first pixel of a row in the most
// significant bit of its first byte, rows `stride` bytes apart.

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

    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

} // namespace qrb
