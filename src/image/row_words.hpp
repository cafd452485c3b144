#pragma once
// Row bytes taken eight at a time as 64-bit words, the first byte in the most significant
// position, so that pixel 8k + i of a word loaded from byte k sits at bit 63 - i and the
// leftmost pixel of a run is found with a count of leading zeros.

#include <bit>
#include <cstdint>
#include <cstring>

namespace qrb {

inline std::uint64_t bigEndianWord(std::uint64_t native)
{
    if constexpr (std::endian::native == std::endian::big) {
        return native;
    } else {
#if defined(__GNUC__) || defined(__clang__)
        return __builtin_bswap64(native);
#else
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) {
            swapped = (swapped << 8) | ((native >> (8 * i)) & 0xFF);
        }
        return swapped;
#endif
    }
}

inline std::uint64_t loadWord(const std::uint8_t* bytes)
{
    std::uint64_t native;
    std::memcpy(&native, bytes, 8);
    return bigEndianWord(native);
}

// The first `count` (0 to 8) bytes as the top of a word; the bytes after them read as 0.
inline std::uint64_t loadWordPart(const std::uint8_t* bytes, std::uint32_t count)
{
    std::uint8_t part[8] = {};
    std::memcpy(part, bytes, count);
    return loadWord(part);
}

inline void storeWord(std::uint8_t* bytes, std::uint64_t word)
{
    const std::uint64_t native = bigEndianWord(word);
    std::memcpy(bytes, &native, 8);
}

// The top `count` (0 to 8) bytes of `word` into `bytes`.
inline void storeWordPart(std::uint8_t* bytes, std::uint64_t word, std::uint32_t count)
{
    std::uint8_t part[8];
    storeWord(part, word);
    std::memcpy(bytes, part, count);
}

// The bits of pixel positions from..to-1 of the word that starts at pixel `base`.
inline std::uint64_t pixelRangeMask(std::uint32_t base, std::uint32_t from, std::uint32_t to)
{
    const std::uint32_t lo = from > base ? from - base : 0;
    const std::uint32_t hi = to > base ? to - base : 0;
    if (lo >= 64 || hi <= lo) {
        return 0;
    }
    const std::uint64_t fromLo = ~std::uint64_t{0} >> lo;
    const std::uint64_t belowHi = hi >= 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> hi);
    return fromLo & belowHi;
}

} // namespace qrb
