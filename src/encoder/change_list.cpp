#include "encoder/change_list.hpp"

#include "image/row_words.hpp"

#include <bit>

namespace qrb {

void listChanges(const std::uint8_t* row, std::uint32_t width, ChangeList& list)
{
    list.row = row;
    list.at.resize(std::size_t{width} + 2);
    std::uint32_t* out = list.at.data();
    std::uint32_t n = 0;
    const std::uint32_t bytes = (width + 7) / 8;
    list.firstPixel = (row[0] & 0x80u) != 0 ? 1 : 0;
    // Each pixel compared with the one before it: pixel 0 with itself, so it never counts.
    std::uint64_t before = list.firstPixel != 0 ? ~std::uint64_t{0} : 0;
    for (std::uint32_t byte = 0; byte < bytes; byte += 8) {
        const std::uint32_t left = bytes - byte;
        const std::uint64_t word = left >= 8 ? loadWord(row + byte) : loadWordPart(row + byte, left);
        std::uint64_t differs = word ^ ((word >> 1) | (before << 63));
        before = word & 1;
        const std::uint32_t base = 8 * byte;
        if (width - base < 64) {
            differs &= ~(~std::uint64_t{0} >> (width - base));  // positions from the width on
        }
        while (differs != 0) {
            const auto bit = static_cast<std::uint32_t>(std::countl_zero(differs));
            out[n++] = base + bit;
            differs &= ~(std::uint64_t{1} << (63 - bit));
        }
    }
    list.count = n;
    out[n] = width;
    out[n + 1] = width;
}

} // namespace qrb
