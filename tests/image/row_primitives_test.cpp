// Searching a row for its next changing element and filling spans, at byte boundaries.

#include "image/row_primitives.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qrb {
namespace {

using Row = std::vector<std::uint8_t>;

// A row of `bytes` bytes with the given pixels set.
Row rowWith(std::size_t bytes, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> setSpans)
{
    Row row(bytes, 0);
    for (auto [from, to] : setSpans) {
        for (std::uint32_t x = from; x <= to; ++x) {
            row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
        }
    }
    return row;
}

TEST(NextChange, FindsTheNextChangingElementOrTheEnd)
{
    struct Case {
        const char* what;
        Row row;
        std::uint32_t start, end, expected;
    };
    const Case cases[] = {
        {"run to the end", rowWith(4, {{0, 31}}), 0, 32, 32},
        {"uniform clear row", Row(4, 0), 5, 30, 30},
        {"start equal to end", rowWith(2, {{0, 3}}), 9, 9, 9},
        {"start beyond end", rowWith(2, {{0, 3}}), 12, 9, 12},
        {"run ending at a byte boundary", rowWith(3, {{3, 7}}), 3, 16, 8},
        {"zeros starting inside a byte", Row{0x00, 0xFF}, 5, 16, 8},
        {"change inside the first byte", rowWith(2, {{0, 2}}), 0, 16, 3},
        {"change after whole bytes", rowWith(5, {{4, 29}}), 4, 40, 30},
        {"change in the last partial byte", rowWith(4, {{1, 26}}), 1, 29, 27},
        {"end inside a run", rowWith(4, {{0, 31}}), 2, 13, 13},
        {"clear start, set later", rowWith(4, {{17, 20}}), 0, 32, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextChange(c.row.data(), c.start, c.end), c.expected) << c.what;
    }
}

TEST(FillSpan, SetsExactlyTheSpanClippedToTheBuffer)
{
    struct Case {
        const char* what;
        std::uint32_t length, start, count;
        Row expected;
    };
    const Case cases[] = {
        {"nothing for count 0", 3, 4, 0, Row{0, 0, 0}},
        {"nothing from beyond the buffer", 3, 24, 5, Row{0, 0, 0}},
        {"inside one byte", 3, 2, 3, Row{0x38, 0, 0}},
        {"across a whole byte", 3, 6, 12, Row{0x03, 0xFF, 0xC0}},
        {"whole bytes only", 3, 8, 16, Row{0, 0xFF, 0xFF}},
        {"past the end from a boundary", 3, 8, 0xFFFFFFFF, Row{0, 0xFF, 0xFF}},
        {"past the end from inside a byte", 3, 5, 0xFFFFFFFF, Row{0x07, 0xFF, 0xFF}},
        {"ending at the buffer's last bit", 3, 20, 4, Row{0, 0, 0x0F}},
    };
    for (const Case& c : cases) {
        Row row(c.length + 2, 0);  // two guard bytes that must stay clear
        fillSpan(row.data(), c.length, c.start, c.count);
        Row expected = c.expected;
        expected.resize(c.length + 2, 0);
        EXPECT_EQ(row, expected) << c.what;
    }
}

TEST(FillSpan, KeepsBitsAlreadySet)
{
    Row row{0x81, 0x00};
    fillSpan(row.data(), 2, 3, 2);
    EXPECT_EQ(row, (Row{0x99, 0x00}));
}

} // namespace
} // namespace qrb
