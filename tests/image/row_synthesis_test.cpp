// The in-between row built from the coded rows above and below.

#include "image/row_synthesis.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qrb {
namespace {

// A 16-pixel row (2 bytes plus the spare byte), all set except the listed pixels.
std::vector<std::uint8_t> rowClearAt(const std::set<int>& clear)
{
    std::vector<std::uint8_t> row(3, 0xFF);
    for (int x : clear) {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7)));
    }
    return row;
}

std::set<int> clearPixels(const std::vector<std::uint8_t>& row, int width)
{
    std::set<int> clear;
    for (int x = 0; x < width; ++x) {
        if ((row[x >> 3] & (0x80 >> (x & 7))) == 0) {
            clear.insert(x);
        }
    }
    return clear;
}

TEST(Synthesis, ClearsWhereBothRowsAgreeAndWhereTheNeighbourRuleSays)
{
    struct Case {
        std::set<int> upper, lower, expected;
    };
    const Case cases[] = {
        {{4, 5, 6}, {7, 8, 9}, {6, 7}},
        {{4, 5, 6, 7}, {6, 7, 8, 9}, {5, 6, 7, 8}},
        {{4, 5, 6, 7, 8}, {5, 6, 7, 8, 9}, {5, 6, 7, 8}},
        {{}, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}},
        {{5, 6, 7}, {5, 6, 7}, {5, 6, 7}},
        {{2, 3, 4}, {9, 10, 11}, {}},
        {{6}, {8}, {}},
        {{0, 1, 15}, {0, 14, 15}, {0, 15}},
    };
    for (const Case& c : cases) {
        auto upper = rowClearAt(c.upper);
        auto lower = rowClearAt(c.lower);
        std::vector<std::uint8_t> synth(3, 0x00);
        synthesizeRow(upper.data(), lower.data(), synth.data(), 16, 2);
        EXPECT_EQ(clearPixels(synth, 16), c.expected) << ::testing::PrintToString(c.upper) << " / "
                                                      << ::testing::PrintToString(c.lower);
        EXPECT_EQ(synth[2], 0x00) << "the spare byte is not the synthesis's";
    }
}

TEST(Synthesis, NarrowRowsTouchOnlyTheirPixels)
{
    for (std::uint32_t width : {1u, 2u, 3u, 6u}) {
        std::vector<std::uint8_t> upper{0x00, 0xAA}, lower{0x00, 0xAA}, synth{0x00, 0x55};
        synthesizeRow(upper.data(), lower.data(), synth.data(), width, 1);
        const auto kept = static_cast<std::uint8_t>(0xFF >> width);
        EXPECT_EQ(synth[0], kept) << width;  // pixels clear in both rows, the rest set
        EXPECT_EQ(synth[1], 0x55) << width;
    }
}

} // namespace
} // namespace qrb
