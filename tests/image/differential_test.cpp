// The row primitives and the synthesis against their plain pixel-at-a-time statements,
// over random rows in buffers of exactly the length the rules allow (so that the address
// sanitizer sees any read or write past them).

#include "image/row_primitives.hpp"
#include "image/row_synthesis.hpp"
#include "reference_rules.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace qrb {
namespace {

// A row of `bytes` bytes in a heap block of exactly that size, with runs of random length.
std::unique_ptr<std::uint8_t[]> randomRow(std::mt19937& random, std::size_t bytes, int meanRun)
{
    auto row = std::make_unique<std::uint8_t[]>(bytes);
    std::geometric_distribution<int> runLength(1.0 / meanRun);
    int bit = static_cast<int>(random() & 1);
    for (std::size_t x = 0; x < bytes * 8;) {
        for (int n = runLength(random) + 1; n > 0 && x < bytes * 8; --n, ++x) {
            row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~(0x80u >> (x & 7))) | (bit << (7 - (x & 7))));
        }
        bit ^= 1;
    }
    return row;
}

TEST(Differential, NextChangeAtEveryStartAndEnd)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        const auto width = static_cast<std::uint32_t>(1 + random() % 200);
        const std::uint32_t bytes = (width + 7) / 8 + 1;  // bytes per line plus the spare byte
        const auto row = randomRow(random, bytes, 1 + trial % 40);
        for (std::uint32_t end = 0; end <= width; ++end) {
            for (std::uint32_t start = 0; start <= end + 1 && start <= width; ++start) {
                ASSERT_EQ(nextChange(row.get(), start, end), reference::nextChange(row.get(), start, end))
                    << "width " << width << " start " << start << " end " << end;
            }
        }
    }
}

TEST(Differential, FillSpanOfEveryStartAndCount)
{
    std::mt19937 random(11);
    for (std::uint32_t length : {1u, 2u, 7u, 8u, 9u, 16u, 17u}) {
        for (std::uint32_t start = 0; start <= 8 * length + 3; ++start) {
            for (std::uint32_t count : {0u, 1u, 7u, 8u, 9u, 55u, 56u, 57u, 63u, 64u, 65u, 130u, 0xFFFFFFFFu}) {
                const auto before = randomRow(random, length, 3);
                auto got = std::make_unique<std::uint8_t[]>(length);
                auto want = std::make_unique<std::uint8_t[]>(length);
                std::copy_n(before.get(), length, got.get());
                std::copy_n(before.get(), length, want.get());
                fillSpan(got.get(), length, start, count);
                reference::fillSpan(want.get(), length, start, count);
                ASSERT_TRUE(std::equal(got.get(), got.get() + length, want.get()))
                    << "length " << length << " start " << start << " count " << count;
            }
        }
    }
}

TEST(Differential, SynthesisOfRandomRows)
{
    std::mt19937 random(13);
    for (int trial = 0; trial < 3000; ++trial) {
        const auto width = static_cast<std::uint32_t>(1 + random() % 300);
        const auto bytesPerLine = static_cast<std::uint32_t>((width + 7) / 8 + random() % 3);
        const std::uint32_t length = bytesPerLine + 1;
        const int meanRun = 1 + trial % 12;
        const auto upper = randomRow(random, length, meanRun);
        const auto lower = randomRow(random, length, meanRun);
        auto got = std::make_unique<std::uint8_t[]>(length);
        auto want = std::make_unique<std::uint8_t[]>(length);
        got[length - 1] = want[length - 1] = 0x5A;
        synthesizeRow(upper.get(), lower.get(), got.get(), width, bytesPerLine);
        reference::synthesizeRow(upper.get(), lower.get(), want.get(), width, bytesPerLine);
        ASSERT_TRUE(std::equal(got.get(), got.get() + length, want.get())) << "width " << width << " trial " << trial;
    }
}

} // namespace
} // namespace qrb
