#pragma once
// Row buffers hold one bit per pixel, pixel x in byte x >> 3 under 0x80 >> (x & 7), and are
// bytes per line + 1 long: the spare byte keeps the probe one past the last pixel inside
// the buffer. Bits from the width on belong to no pixel.

#include "image/row_words.hpp"

#include <bit>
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
//
// Eight bytes at a time: the pixels of the other colour show as 1-bits once the word is
// flipped for a set start pixel, and the first of them is a count of leading zeros away.
inline std::uint32_t nextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t end)
{
    const auto rem = static_cast<std::int32_t>(end - start);
    if (rem <= 0) {
        return start;
    }
    std::uint32_t p = start >> 3;
    const std::uint32_t bytes = ((end - 1) >> 3) + 1;  // the bytes that hold positions below end
    const std::uint64_t flip = (row[p] & (0x80u >> (start & 7))) != 0 ? ~std::uint64_t{0} : 0;
    auto wordAt = [&](std::uint32_t byte) {
        return (bytes - byte >= 8 ? loadWord(row + byte) : loadWordPart(row + byte, bytes - byte)) ^ flip;
    };
    // Bits past the last byte read as a change; they lie at end or beyond, so the cap hides them.
    std::uint64_t word = wordAt(p) & (~std::uint64_t{0} >> (start & 7));
    for (;;) {
        if (word != 0) {
            const std::uint32_t q = 8 * p + static_cast<std::uint32_t>(std::countl_zero(word));
            return q < end ? q : end;
        }
        p += 8;
        if (p >= bytes) {
            return end;
        }
        word = wordAt(p);
    }
}

// fillSpan for any span: whole bytes with one block fill, the partial bytes at the two
// ends with one OR each.
void fillSpanBytes(std::uint8_t* row, std::uint32_t length, std::uint32_t start, std::uint32_t count);

// Sets `count` pixels from `start` on to 1, clipped to the `length` bytes of the buffer.
// Only sets bits; may reach past the width into the spare byte. A span that lies within
// eight bytes of the buffer is one OR of a word.
inline void fillSpan(std::uint8_t* row, std::uint32_t length, std::uint32_t start, std::uint32_t count)
{
    const std::uint32_t p = start >> 3;
    if (count == 0 || p >= length) {
        return;
    }
    if (count <= 56 && length - p >= 8) {
        const std::uint64_t span = (~std::uint64_t{0} << (64 - count)) >> (start & 7);
        storeWord(row + p, loadWord(row + p) | span);
        return;
    }
    fillSpanBytes(row, length, start, count);
}

} // namespace qrb
