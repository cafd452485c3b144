// A descriptor whose bytes per line make an input buffer (five rows) that a signed 32-bit
// count cannot hold is refused with -1 before anything is allocated or opened. Just below
// that, the buffer is asked for, and a host that cannot give it ends the load the same way.

#include "counting_host.hpp"
#include "decoder/load.hpp"
#include "largest_images.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace qrb::hardening {
namespace {

struct BoundsCase {
    std::uint32_t bytesPerLine;
    std::uint32_t allocationCalls;  // 0: refused before any allocation
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.bytesPerLine; }

class AbsurdBytesPerLine : public testing::TestWithParam<BoundsCase> {};

TEST_P(AbsurdBytesPerLine, IsRefusedWithNoMemory)
{
    const auto file = largestImageFile(0, repeatCountZero(false));
    const std::uint32_t bytesPerLine = GetParam().bytesPerLine;
    CountingHost host(file, kLargestSide, kLargestSide, bytesPerLine);
    const LoadReport report = loadImage(host, CountingHost::kFile, loadGeometry(kLargestSide, bytesPerLine));

    EXPECT_EQ(report.result, LoadResult::NoMemory);
    EXPECT_EQ(host.allocationCalls, GetParam().allocationCalls);
    if (GetParam().allocationCalls != 0) {
        EXPECT_EQ(host.largestRequest, 5 * bytesPerLine);  // the input buffer, nothing more
    }
    EXPECT_EQ(host.readersOpened, 0u);
    EXPECT_EQ(host.rowsDelivered, 0);
    EXPECT_EQ(host.liveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, AbsurdBytesPerLine,
                         testing::Values(BoundsCase{429'496'730, 0},      // 5x is 2^31 + 2
                                         BoundsCase{0x8000'0000, 0},      // 5x overflows 32 bits
                                         BoundsCase{0xFFFF'FFFF, 0},      // and bytes per line + 1 too
                                         BoundsCase{429'496'729, 1},      // 5x is 2,147,483,645: asked for
                                         BoundsCase{100'000'000, 1}));    // 500 MB: asked for, refused

} // namespace
} // namespace qrb::hardening
