// Change lists against the plain statement they replace: b1 and b2 found by searching the
// reference row's bytes. Rows are drawn from random spans, as a rebuild draws them, into
// buffers of exactly the length the rules allow.

#include "image/row_changes.hpp"
#include "image/row_primitives.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace qrb {
namespace {

std::uint32_t searchedB1(const std::uint8_t* row, std::uint32_t a0, std::uint32_t width, int colour)
{
    const std::uint32_t b1 = nextChange(row, a0, width);
    return pixelAt(row, b1) == colour ? nextChange(row, b1, width) : b1;
}

struct ListedRow {
    std::uint32_t width = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::vector<std::uint32_t> entries;
    RowChanges list;
};

// A row of random spans (some meeting, some past the width), drawn and noted.
ListedRow randomRow(std::mt19937& random, std::uint32_t width, std::uint32_t capacity, int meanGap)
{
    ListedRow row;
    row.width = width;
    const std::uint32_t length = (width + 7) / 8 + 1;
    row.bytes = std::make_unique<std::uint8_t[]>(length);
    row.entries.resize(capacity);
    row.list = {row.entries.data(), capacity};
    RowChangesWriter writer(row.list);
    std::geometric_distribution<std::uint32_t> gap(1.0 / meanGap);
    for (std::uint32_t x = random() % 2 == 0 ? 0 : gap(random); x < width + 4;) {
        const std::uint32_t count = 1 + gap(random);
        fillSpan(row.bytes.get(), length, x, count);
        if (x < width) {
            writer.span(x, count < width - x ? x + count : width);
        }
        x += count + (random() % 3 == 0 ? 0 : 1 + gap(random));  // a gap of 0: the spans meet
    }
    writer.finish(width);
    return row;
}

TEST(RowChanges, GivesTheB1AndB2OfTheByteSearchFromEveryPositionAndColour)
{
    std::mt19937 random(17);
    for (int trial = 0; trial < 2000; ++trial) {
        const auto width = static_cast<std::uint32_t>(random() % 300);
        const ListedRow row = randomRow(random, width, width + 2, 1 + trial % 20);
        ASSERT_TRUE(row.list.listed);
        const std::uint8_t* bytes = row.bytes.get();
        RowChangesWalk start(row.list);
        const std::uint32_t firstB1 = pixelAt(bytes, 0) == 0 ? 0 : nextChange(bytes, 0, width);
        ASSERT_EQ(start.firstB1(), firstB1) << "width " << width;
        if (firstB1 < width) {
            ASSERT_EQ(start.b2(), nextChange(bytes, firstB1, width)) << "width " << width;
        }
        for (std::uint32_t a0 = 0; a0 < width; ++a0) {
            for (int colour : {0, 1}) {
                RowChangesWalk walk(row.list);
                const std::uint32_t b1 = searchedB1(bytes, a0, width, colour);
                ASSERT_EQ(walk.b1After(a0, colour), b1) << "width " << width << " a0 " << a0 << " colour " << colour;
                if (b1 < width) {
                    ASSERT_EQ(walk.b2(), nextChange(bytes, b1, width)) << "width " << width << " a0 " << a0;
                }
            }
        }
    }
}

TEST(RowChanges, OneWalkFollowsARisingA0AsARebuildDoes)
{
    std::mt19937 random(19);
    for (int trial = 0; trial < 2000; ++trial) {
        const auto width = static_cast<std::uint32_t>(1 + random() % 500);
        const ListedRow row = randomRow(random, width, width + 2, 1 + trial % 30);
        RowChangesWalk walk(row.list);
        walk.firstB1();
        for (auto a0 = static_cast<std::uint32_t>(random() % 4); a0 < width; a0 += static_cast<std::uint32_t>(random() % 12)) {
            const int colour = static_cast<int>(random() & 1);
            ASSERT_EQ(walk.b1After(a0, colour), searchedB1(row.bytes.get(), a0, width, colour))
                << "width " << width << " a0 " << a0;
        }
    }
}

TEST(RowChanges, ARowWithMoreChangesThanTheListHoldsIsNotListed)
{
    std::mt19937 random(23);
    const ListedRow fits = randomRow(random, 400, 402, 1);
    ASSERT_TRUE(fits.list.listed);
    const std::uint32_t needed = fits.list.count;
    std::mt19937 again(23);
    EXPECT_TRUE(randomRow(again, 400, needed, 1).list.listed);
    std::mt19937 onceMore(23);
    EXPECT_FALSE(randomRow(onceMore, 400, needed - 1, 1).list.listed);

    std::vector<std::uint32_t> none;
    RowChanges empty{none.data(), 0};
    empty.setAllSet(100);
    EXPECT_FALSE(empty.listed);
}

TEST(RowChanges, RowsWithoutSpansOrSetToTheEnd)
{
    std::vector<std::uint32_t> entries(8);
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
        std::vector<std::uint32_t> expected;
    };
    const std::uint32_t w = 20;
    for (const Case& c : std::vector<Case>{
             {"all clear: the one change at 0", {}, {0, w, w}},
             {"set from 0 to the end: none", {{0, w}}, {w, w}},
             {"set from 5 to the end", {{5, w}}, {0, 5, w, w}},
             {"spans that meet are one", {{0, 3}, {3, 7}, {9, 12}}, {7, 9, 12, w, w}},
         }) {
        RowChanges list{entries.data(), static_cast<std::uint32_t>(entries.size())};
        {
            RowChangesWriter writer(list);
            for (const auto& [from, end] : c.spans) {
                writer.span(from, end);
            }
            writer.finish(w);
        }
        ASSERT_TRUE(list.listed) << c.what;
        EXPECT_EQ(std::vector<std::uint32_t>(entries.begin(), entries.begin() + list.count), c.expected) << c.what;
    }
}

} // namespace
} // namespace qrb
