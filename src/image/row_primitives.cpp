#include "image/row_primitives.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace qrb {

namespace {

constexpr std::array<std::uint8_t, 9> leftMask{0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

} // namespace

void fillSpanBytes(std::uint8_t* row, std::uint32_t length, std::uint32_t start, std::uint32_t count)
{
    std::uint32_t p = start >> 3;
    if (count == 0 || p >= length) {
        return;
    }
    const std::uint32_t k = start & 7;
    std::uint32_t avail = length - p;
    if (k != 0) {
        if (count < 8 - k) {
            row[p] = static_cast<std::uint8_t>(row[p] | (leftMask[count] >> k));
            return;
        }
        row[p] = static_cast<std::uint8_t>(row[p] | (0xFF >> k));
        ++p;
        --avail;
        count -= 8 - k;
    }
    const std::uint32_t whole = std::min(count >> 3, avail);
    std::memset(row + p, 0xFF, whole);
    if (avail > whole) {
        row[p + whole] = static_cast<std::uint8_t>(row[p + whole] | leftMask[count & 7]);
    }
}

} // namespace qrb
