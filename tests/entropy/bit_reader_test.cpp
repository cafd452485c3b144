// The bit reader's order of bits and its refill rule, as the host sees it.

#include "entropy/bit_cursor.hpp"
#include "entropy/bit_reader.hpp"
#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qrb {
namespace {

struct ReaderFixture {
    test::FakeHost host;
    std::vector<std::uint8_t> buffer;
    BitReader bits;

    ReaderFixture(std::vector<std::uint8_t> data, std::int32_t capacity) : host(std::move(data), 0, 0, 0)
    {
        buffer.resize(static_cast<std::size_t>(capacity));
        bits.host = &host;
        bits.reader = host.openReader(test::FakeHost::kFile);
        bits.buffer = buffer.data();
        bits.fill = capacity;
        primeBitReader(bits);
    }

    std::vector<int> take(int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(readBit(bits));
        }
        return out;
    }
};

TEST(BitReader, FirstBitRefillsAFullBufferAndBitsComeMostSignificantFirst)
{
    ReaderFixture f({0xA0, 0x01}, 1000);
    EXPECT_EQ(f.take(8), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.host.readRequests, (std::vector<std::int32_t>{1000}));
    EXPECT_EQ(f.take(8), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(BitReader, ShortRefillLimitsLaterRequests)
{
    std::vector<std::uint8_t> data(700, 0xFF);
    ReaderFixture f(data, 1000);
    f.host.readCap = 300;
    f.take(300 * 8 + 1);
    EXPECT_EQ(f.host.readRequests, (std::vector<std::int32_t>{1000, 300}));
    EXPECT_EQ(f.bits.fill, 300);
}

TEST(BitReader, EndAtABufferBoundarySetsAtEndAndStopsCallingTheHost)
{
    ReaderFixture f({0xFF, 0xFF}, 2);
    f.take(16);
    EXPECT_FALSE(f.bits.atEnd);
    EXPECT_EQ(f.take(1), (std::vector<int>{0}));
    EXPECT_TRUE(f.bits.atEnd);
    EXPECT_EQ(f.take(50), std::vector<int>(50, 0));
    EXPECT_EQ(f.host.readRequests, (std::vector<std::int32_t>{2, 2}));
}

TEST(BitReader, NegativeCountEndsTheDataLikeZero)
{
    ReaderFixture f({0xFF, 0xFF}, 4);
    f.host.failReads = true;
    EXPECT_EQ(f.take(3), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(f.bits.atEnd);
    EXPECT_EQ(f.host.readRequests.size(), 1u);
}

TEST(BitReader, AReportOfMoreThanAskedCountsAsTheAskedCount)
{
    ReaderFixture f({0xFF, 0xFF, 0xFF, 0xFF}, 2);
    f.host.overReport = 1000;
    f.take(16);
    EXPECT_EQ(f.bits.fill, 2);
    f.take(16);
    EXPECT_EQ(f.host.readRequests, (std::vector<std::int32_t>{2, 2}));
}

// The cursor, made and dropped around runs of reads of every length, against readBit: the
// same bits, the same host reads, and between runs the same reader fields, through short
// reads, capped reads and the end of the data.
TEST(BitCursor, AgreesWithReadBitRunByRun)
{
    std::mt19937 random(31);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::uint8_t> data(random() % 200);
        for (auto& byte : data) {
            byte = static_cast<std::uint8_t>(random());
        }
        const auto capacity = static_cast<std::int32_t>(1 + random() % 40);
        const auto cap = static_cast<std::int32_t>(random() % 3 == 0 ? 1 + random() % 20 : 0);
        ReaderFixture plain(data, capacity);
        ReaderFixture windowed(data, capacity);
        plain.host.readCap = windowed.host.readCap = cap;
        for (int run = 0; run < 80; ++run) {
            const int count = static_cast<int>(random() % (run % 5 == 0 ? 70 : 12));
            std::vector<int> got;
            {
                BitCursor cursor(windowed.bits);
                for (int i = 0; i < count; ++i) {
                    got.push_back(cursor.readBit());
                }
            }
            ASSERT_EQ(got, plain.take(count)) << "trial " << trial << " run " << run;
            ASSERT_EQ(windowed.bits.position, plain.bits.position) << "trial " << trial << " run " << run;
            ASSERT_EQ(windowed.bits.mask, plain.bits.mask) << "trial " << trial << " run " << run;
            ASSERT_EQ(windowed.bits.fill, plain.bits.fill) << "trial " << trial << " run " << run;
            ASSERT_EQ(windowed.bits.atEnd, plain.bits.atEnd) << "trial " << trial << " run " << run;
            ASSERT_EQ(windowed.host.readRequests, plain.host.readRequests) << "trial " << trial << " run " << run;
        }
    }
}

} // namespace
} // namespace qrb
