// What a load of the largest image the header allows holds: the input buffer, the 24
// models and the three row buffers, all obtained from the host before the first row and
// nothing from anywhere else, whatever the coded data are.

#include "counting_host.hpp"
#include "decoder/load.hpp"
#include "heap_watch.hpp"
#include "largest_images.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>

namespace qrb::hardening {
namespace {

struct MemoryCase {
    const char* name;
    std::uint16_t modeWord;
    std::vector<std::uint8_t> coded;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<MemoryCase> memoryCases()
{
    return {
        {"HeaderOnly", 0, {}},
        {"AFewBytes", 0, {0xD1, 0x40, 0x00, 0x7F}},
        {"NoiseWithFlagBits", 2, noise(64 * 1024, 1)},
        {"Noise", 1, noise(64 * 1024, 2)},
        {"RepeatCountZero", 0, repeatCountZero(false)},
        {"RepeatCountZeroThenNoise", 2, joined(repeatCountZero(true), noise(16 * 1024, 3))},
        {"APageUnderTheLargestDescriptor", 0,
         [] {
             auto file = test::readFile(test::testdata("conformance/files/page-rose-dither-mw0.qrb"));
             return std::vector<std::uint8_t>(file.begin() + kHeaderSize, file.end());
         }()},
    };
}

struct Load {
    LoadReport report;
    std::uint64_t heapAllocations = 0;
};

Load loadLargest(CountingHost& host)
{
    Load load;
    HeapWatch watch;
    load.report = loadImage(host, CountingHost::kFile, loadGeometry(kLargestSide, kLargestBytesPerLine));
    load.heapAllocations = watch.allocations();
    return load;
}

class LargestImageMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(LargestImageMemory, StaysWithinTheInputBufferModelsAndRowBuffers)
{
    const auto file = largestImageFile(GetParam().modeWord, GetParam().coded);
    CountingHost host(file, kLargestSide, kLargestSide, kLargestBytesPerLine);
    const Load load = loadLargest(host);

    EXPECT_TRUE(load.report.result == LoadResult::Done || load.report.result == LoadResult::InvalidMode);
    EXPECT_LE(host.peakBytes, loadMemoryBound(kLargestBytesPerLine));
    EXPECT_LE(host.peakBytes, 175843u);  // the bound above, spelled out for the record
    EXPECT_EQ(host.allocationCalls, 28u);  // 1 input buffer, 24 models, 3 row buffers
    EXPECT_FALSE(host.allocatedWhileRowsFlowed);
    EXPECT_EQ(load.heapAllocations, 0u) << "the decoder used memory its host did not give it";
    EXPECT_EQ(host.liveBlocks(), 0u);
    EXPECT_EQ(host.liveBytes, 0u);
    EXPECT_EQ(host.readersOpen, 0u);
    EXPECT_TRUE(host.rowsInOrder);
    EXPECT_TRUE(host.flagsAsExpected);
    EXPECT_TRUE(host.rowsInsideBuffers);
    EXPECT_EQ(host.rowsDelivered, load.report.rowsDelivered);
}

INSTANTIATE_TEST_SUITE_P(CodedData, LargestImageMemory, testing::ValuesIn(memoryCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LargestImageMemory, PeakDoesNotDependOnTheCodedData)
{
    // No data, 64 KiB refused early, a whole page: the same blocks every time.
    std::vector<std::uint64_t> peaks;
    for (const MemoryCase& c : memoryCases()) {
        const std::string name = c.name;
        if (name != "HeaderOnly" && name != "Noise" && name != "APageUnderTheLargestDescriptor") {
            continue;
        }
        const auto file = largestImageFile(c.modeWord, c.coded);
        CountingHost host(file, kLargestSide, kLargestSide, kLargestBytesPerLine);
        loadLargest(host);
        peaks.push_back(host.peakBytes);
    }
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_EQ(peaks[1], peaks[0]);
    EXPECT_EQ(peaks[2], peaks[0]);
}

TEST(HeapWatch, SeesTheHeapBeingUsed)
{
    // Without this the checks above could pass because nothing was watched at all.
    HeapWatch watch;
    auto block = std::make_unique<std::vector<int>>(3);
    std::vector<int>* volatile escaped = block.get();  // the allocation cannot be optimised away
    EXPECT_NE(escaped, nullptr);
    EXPECT_GE(watch.allocations(), 1u);
}

} // namespace
} // namespace qrb::hardening
