#include "image/row_primitives.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace qrb {

namespace {

constexpr std::array<std::uint8_t, 256> runTable(int bit)
{
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int run = 0;
        while (run < 8 && ((value >> (7 - run)) & 1) == bit) {
            ++run;
        }
        table[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(run);
    }
    return table;
}

constexpr auto onesFromTop = runTable(1);
constexpr auto zerosFromTop = runTable(0);
constexpr std::array<std::uint8_t, 9> leftMask{0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

} // namespace

std::uint32_t nextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t end)
{
    const int colour = pixelAt(row, start);
    auto rem = static_cast<std::int32_t>(end - start);
    if (rem <= 0) {
        return start;
    }
    const auto& table = colour != 0 ? onesFromTop : zerosFromTop;
    std::uint32_t p = start >> 3;
    const std::uint32_t k = start & 7;
    std::uint32_t run = 0;
    if (k != 0) {
        // Bound by 8 - k: the zero bits shifted in at the low end are not pixels.
        const auto shifted = static_cast<std::uint8_t>(row[p] << k);
        const auto s = std::min<std::uint32_t>({table[shifted], 8 - k, static_cast<std::uint32_t>(rem)});
        if (k + s < 8) {
            return start + s;
        }
        run = s;
        rem -= static_cast<std::int32_t>(s);
        ++p;
    }
    while (rem >= 8) {
        const std::uint32_t t = table[row[p]];
        run += t;
        if (t < 8) {
            return start + run;
        }
        rem -= 8;
        ++p;
    }
    if (rem <= 0) {
        return start + run;
    }
    return start + run + std::min<std::uint32_t>(table[row[p]], static_cast<std::uint32_t>(rem));
}

void fillSpan(std::uint8_t* row, std::uint32_t length, std::uint32_t start, std::uint32_t count)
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
