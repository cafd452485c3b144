// A repeat count of 0 owes 4,294,967,295 steps of V0 that draw no bits. On the tallest
// image the load still ends, with every one of the 65,535 rows delivered once, in order,
// all set (the rows above are all set and V0 follows them), whatever comes after it.

#include "counting_host.hpp"
#include "decoder/load.hpp"
#include "heap_watch.hpp"
#include "largest_images.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace qrb::hardening {
namespace {

struct RepeatCase {
    const char* name;
    std::uint16_t modeWord;
    std::size_t noiseBytes;  // after the repeat: flag bits, when the ModeWord has them
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

class LongRepeat : public testing::TestWithParam<RepeatCase> {};

TEST_P(LongRepeat, DeliversEveryRowOfTheTallestImage)
{
    const RepeatCase& c = GetParam();
    std::vector<std::uint8_t> coded = repeatCountZero(c.modeWord > 1);
    const auto tail = noise(c.noiseBytes, 7);
    coded.insert(coded.end(), tail.begin(), tail.end());
    const auto file = largestImageFile(c.modeWord, coded);
    CountingHost host(file, kLargestSide, kLargestSide, kLargestBytesPerLine);

    HeapWatch watch;
    const LoadReport report = loadImage(host, CountingHost::kFile, loadGeometry(kLargestSide, kLargestBytesPerLine));

    EXPECT_EQ(report.result, LoadResult::Done);
    EXPECT_FALSE(report.dataEnded);
    EXPECT_EQ(report.rowsDelivered, kLargestSide);
    EXPECT_EQ(host.rowsDelivered, kLargestSide);
    EXPECT_EQ(host.rowsAllSet, kLargestSide);
    EXPECT_TRUE(host.rowsInOrder);
    EXPECT_TRUE(host.flagsAsExpected);
    EXPECT_TRUE(host.rowsInsideBuffers);
    EXPECT_EQ(watch.allocations(), 0u);
    EXPECT_EQ(host.liveBlocks(), 0u);
    EXPECT_EQ(host.readersOpen, 0u);
}

// 32,767 flag bits need 4,096 bytes; 8 KiB of noise leaves the data unfinished.
INSTANTIATE_TEST_SUITE_P(ModeWords, LongRepeat,
                         testing::Values(RepeatCase{"NoFlagBits", 0, 0}, RepeatCase{"LineEndCarry", 1, 0},
                                         RepeatCase{"FlagBitsFromNoise", 2, 8 * 1024},
                                         RepeatCase{"NoFlagBitsNoiseUnread", 0, 8 * 1024}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace qrb::hardening
