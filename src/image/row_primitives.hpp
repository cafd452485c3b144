#pragma once
// Row buffers hold one bit per pixel, pixel x in byte x >> 3 under 0x80 >> (x & 7), and are
// bytes per line + 1 long: the spare byte keeps the probe one past the last pixel inside
// the buffer. Bits from the width on belong to no pixel.

#include <cstdint>

namespace qrb {

inline int pixelAt(const std::uint8_t* row, std::uint32_t x)
{
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0 ? 1 : 0;
}

inline void clearPixel(std::uint8_t* row, std::uint32_t x)
{
    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~(0x80u >> (x & 7)));
}

// The next changing element after `start`: the smallest q with start < q <= end such that
// q = end or pixel q differs from pixel start. Returns start itself when start >= end (as
// a signed 32-bit difference). Reads the byte of `start`, then only bytes below `end`.
std::uint32_t nextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t end);

// Sets `count` pixels from `start` on to 1, clipped to the `length` bytes of the buffer.
// Only sets bits; may reach past the width into the spare byte.
void fillSpan(std::uint8_t* row, std::uint32_t length, std::uint32_t start, std::uint32_t count);

} // namespace qrb
