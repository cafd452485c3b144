// Whole loads through a fake host: line reconstruction, the row schedule, and every way
// out with what the host sees on it.

#include "decoder/load.hpp"
#include "fake_host.hpp"
#include "stream_builder.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace qrb {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Load {
    test::FakeHost host;
    LoadReport report;

    Load(Bytes file, std::uint32_t width, std::int32_t height, std::uint32_t refuse = 0)
        : host(std::move(file), height, static_cast<std::uint32_t>(height), paddedBytesPerLine(width))
    {
        host.refuseAllocation = refuse;
        report = loadImage(host, test::FakeHost::kFile, loadGeometry(width, paddedBytesPerLine(width)));
    }

    // The rows' first bytes (the image bytes of a narrow test row).
    std::vector<Bytes> rowBytes(std::size_t bytes) const
    {
        std::vector<Bytes> out;
        for (const auto& row : host.rows) {
            out.emplace_back(row.bits.begin(), row.bits.begin() + static_cast<std::ptrdiff_t>(bytes));
        }
        return out;
    }

    void expectEverythingReleased() const
    {
        EXPECT_EQ(host.liveBlocks(), 0u);
        EXPECT_EQ(host.readersClosed, host.readersOpen);
        EXPECT_FALSE(host.wrongSite);
    }
};

Bytes file(std::uint16_t width, std::uint16_t height, std::uint16_t modeWord, const test::StreamBuilder& stream,
           std::uint8_t flags = 0)
{
    return test::qrbFile(width, height, flags, modeWord, stream.bytes());
}

TEST(LineRebuild, CarriedVr1FillsEveryRowWithoutReadingMore)
{
    test::StreamBuilder stream;
    stream.pair(VR1, V0);
    Load load(file(16, 3, 0, stream), 16, 3);
    EXPECT_EQ(load.report.result, LoadResult::Done);
    EXPECT_FALSE(load.report.dataEnded);
    EXPECT_EQ(load.rowBytes(2), std::vector<Bytes>(3, Bytes{0xFF, 0xFF}));
}

TEST(LineRebuild, ReferenceStartingClearMakesTheFirstV0DrawNothing)
{
    // Row 0: Horizontal 0 set + 5 clear, then V0 to the end. Row 1: three V0 steps copy it.
    test::StreamBuilder stream;
    stream.pair(Horizontal, V0).run(1, 0).run(0, 5).pair(V0, V0).pair(V0, V0);
    Load load(file(16, 2, 0, stream), 16, 2);
    EXPECT_EQ(load.report.result, LoadResult::Done);
    EXPECT_EQ(load.rowBytes(2), std::vector<Bytes>(2, Bytes{0x07, 0xFF}));
}

TEST(LineRebuild, SecondRunOfZeroRunsToTheEndOfTheLine)
{
    test::StreamBuilder stream;
    stream.pair(Horizontal, V0).run(1, 10).run(0, 0);
    Load load(file(16, 1, 0, stream), 16, 1);
    EXPECT_EQ(load.rowBytes(2), (std::vector<Bytes>{{0xFF, 0xC0}}));
    EXPECT_EQ(load.host.rows[0].flags, 15u);
}

TEST(LineRebuild, VlOffsetBeyondB1WrapsAndFillsTheRestOfTheRow)
{
    // Row 1's reference starts clear, so b1 = 0 and VL2 points two pixels left of it.
    test::StreamBuilder stream;
    stream.pair(Horizontal, V0).run(1, 0).run(0, 3).pair(VL2, V0);
    Load load(file(16, 2, 0, stream), 16, 2);
    EXPECT_EQ(load.report.result, LoadResult::Done);
    EXPECT_FALSE(load.report.dataEnded);
    // The span runs to the end of the row buffer, past the width.
    EXPECT_EQ(load.rowBytes(3), (std::vector<Bytes>{{0x1F, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}}));
}

TEST(LineRebuild, RepeatRunsAcrossRows)
{
    test::StreamBuilder stream;
    stream.pair(Repeat, V0).count(3);
    Load load(file(8, 4, 0, stream), 8, 4);
    EXPECT_EQ(load.report.result, LoadResult::Done);
    EXPECT_FALSE(load.report.dataEnded);  // rows 1 and 2 read no bits, row 3 takes the pair's V0
    EXPECT_EQ(load.host.rows.size(), 4u);
}

TEST(LineRebuild, RowsWiderThanTheSearchReachKeepTheSignedSearchRule)
{
    // A change search whose end lies more than 2^31 - 1 pixels away returns its start, so
    // on such a row b1 is 0 from the start even above row 0: the two V0 steps draw nothing
    // and the first byte stays clear (a search that reached the width would fill the row).
    test::StreamBuilder stream;
    stream.pair(V0, V0);
    test::FakeHost host(test::qrbFile(8, 1, 0, 0, stream.bytes()), 1, 1, 1);
    const std::uint32_t bytesPerLine = 0x10000002;  // input buffer 1.34 GB, rows 268 MB
    const LoadReport report = loadImage(host, test::FakeHost::kFile, {0x80000008u, bytesPerLine});
    ASSERT_EQ(report.result, LoadResult::Done);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].bits, (Bytes{0x00}));
}

TEST(RowSchedule, FlagBitsAtEachPairStartButNotForTheSinglePair)
{
    // Pairs 0 and 1 synthesised; row 4, the single pair of height 5, has no flag bit
    // before its modes (Horizontal 3 + 2, then V0).
    test::StreamBuilder stream;
    stream.flag(1).pair(V0, V0).flag(1).pair(Horizontal, V0).run(1, 3).run(0, 2);
    Load load(file(8, 5, 2, stream), 8, 5);
    EXPECT_EQ(load.report.result, LoadResult::Done);
    EXPECT_FALSE(load.report.dataEnded);
    ASSERT_EQ(load.host.rows.size(), 5u);
    EXPECT_EQ(load.rowBytes(1), (std::vector<Bytes>{{0xFF}, {0xFF}, {0xFF}, {0xFF}, {0xE7}}));
    std::vector<std::uint32_t> flags;
    for (const auto& row : load.host.rows) {
        flags.push_back(row.flags);
    }
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{7, 3, 3, 3, 11}));
}

TEST(RowSchedule, NoRowsForAnEmptyOrNegativeHeight)
{
    for (std::int32_t height : {0, -1, -5}) {
        test::StreamBuilder stream;
        stream.pair(V0, V0);
        Load load(file(8, 1, 2, stream), 8, height);
        EXPECT_EQ(load.report.result, LoadResult::Done);
        EXPECT_TRUE(load.host.rows.empty());
        EXPECT_EQ(load.host.readRequests.size(), 3u);  // the header's three reads, no refill
        load.expectEverythingReleased();
    }
}

TEST(RowSchedule, InvalidModeEndsTheLoadAndReleasesInAllocationOrder)
{
    test::StreamBuilder stream;
    stream.pair(V0, 12);
    Load load(file(8, 3, 0, stream), 8, 3);
    EXPECT_EQ(load.report.result, LoadResult::InvalidMode);
    EXPECT_EQ(load.host.rows.size(), 1u);  // row 0; row 1 met the invalid mode
    std::vector<std::uint32_t> order(28);
    std::iota(order.begin(), order.begin() + 3, 26);
    std::iota(order.begin() + 3, order.end(), 1);
    EXPECT_EQ(load.host.releasedIds, order);
    load.expectEverythingReleased();
}

TEST(LoadSequence, EachRefusedAllocationReleasesEverythingObtained)
{
    test::StreamBuilder stream;
    stream.pair(V0, V0);
    const Bytes qrb = file(8, 2, 0, stream);
    for (std::uint32_t refuse = 1; refuse <= 28; ++refuse) {
        Load load(qrb, 8, 2, refuse);
        EXPECT_EQ(load.report.result, LoadResult::NoMemory) << refuse;
        EXPECT_EQ(load.host.allocationSizes.size(), refuse);
        // Row buffers obtained (ids 26, 27) go first, then the state's 25 blocks, each group
        // in allocation order.
        std::vector<std::uint32_t> expected;
        for (std::uint32_t id = 26; id < refuse; ++id) {
            expected.push_back(id);
        }
        for (std::uint32_t id = 1; id < std::min(refuse, 26u); ++id) {
            expected.push_back(id);
        }
        EXPECT_EQ(load.host.releasedIds, expected) << refuse;
        EXPECT_EQ(load.host.readersOpen, refuse > 25 ? 1 : 0) << refuse;
        EXPECT_TRUE(load.host.rows.empty());
        load.expectEverythingReleased();
    }
}

TEST(LoadSequence, HeaderCutShortEndsTheLoadBeforeAnythingIsApplied)
{
    for (std::size_t length : {0u, 3u, 4u, 21u, 23u}) {
        test::StreamBuilder stream;
        Bytes qrb = file(8, 2, 0, stream);
        qrb.resize(length);
        Load load(qrb, 8, 2);
        EXPECT_EQ(load.report.result, LoadResult::HeaderIncomplete) << length;
        EXPECT_TRUE(load.host.palettes.empty());
        EXPECT_EQ(load.host.orientation, 0u);
        EXPECT_TRUE(load.host.rows.empty());
        load.expectEverythingReleased();
    }
}

TEST(LoadSequence, InputBufferThatCannotBeCountedIsRefusedBeforeAllocating)
{
    test::FakeHost host({}, 1, 1, 0);
    const LoadReport report = loadImage(host, test::FakeHost::kFile, {8, 429496730});
    EXPECT_EQ(report.result, LoadResult::NoMemory);
    EXPECT_TRUE(host.allocationSizes.empty());
    EXPECT_EQ(host.readersOpen, 0);
}

TEST(LoadSequence, TruncationAnywhereDeliversTheRowsSoFarAndOneRepeat)
{
    const Bytes page = test::readFile(test::testdata("conformance/files/page-rose-dither-mw2.qrb"));
    const std::uint32_t width = 560;
    const std::int32_t height = 368;
    for (std::size_t length = 24; length < page.size(); length += 97) {
        Load load(Bytes(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(length)), width, height);
        ASSERT_EQ(load.report.result, LoadResult::Done) << length;
        EXPECT_TRUE(load.report.dataEnded);
        const auto& rows = load.host.rows;
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].index, static_cast<std::int32_t>(i));
        }
        EXPECT_LT(load.report.rowsDecoded, height);
        EXPECT_EQ(static_cast<std::size_t>(load.report.rowsDecoded) + 1, rows.size()) << length;
        // The repeated row is an earlier row, or the all-set row above row 0.
        const Bytes& last = rows.back().bits;
        const bool earlier = std::any_of(rows.begin(), rows.end() - 1, [&](const auto& r) { return r.bits == last; });
        const bool allSet = std::all_of(last.begin(), last.begin() + width / 8, [](auto b) { return b == 0xFF; });
        EXPECT_TRUE(earlier || allSet) << length;
        load.expectEverythingReleased();
    }
}

} // namespace
} // namespace qrb
