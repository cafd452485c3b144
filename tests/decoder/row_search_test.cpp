// Whole loads with b1 and b2 from the reference rows' change lists (and blank rows taken at
// once) against the same loads with every reference row's bytes searched and every row
// rebuilt step by step: the same rows and the same host calls, on the conformance files
// (damaged ones included), on random coded data, on pages with blank lines and on rows
// with more changes than a list holds.

#include "conformance_cases.hpp"
#include "decoder/load.hpp"
#include "fake_host.hpp"
#include "qrb/encode.hpp"
#include "qrb/info.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qrb {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    LoadReport report;
    std::vector<test::DeliveredRow> rows;
    std::vector<std::uint32_t> allocations;
    std::vector<std::int32_t> reads;
};

Outcome load(const Bytes& file, std::uint32_t width, std::int32_t height, RowSearch search)
{
    const std::uint32_t bytesPerLine = paddedBytesPerLine(width);
    test::FakeHost host(file, height, static_cast<std::uint32_t>(height), bytesPerLine);
    Outcome out;
    out.report = loadImage(host, test::FakeHost::kFile, loadGeometry(width, bytesPerLine), search);
    out.rows = std::move(host.rows);
    out.allocations = host.allocationSizes;
    out.reads = host.readRequests;
    return out;
}

::testing::AssertionResult sameBothWays(const Bytes& file, std::uint32_t width, std::int32_t height)
{
    const Outcome listed = load(file, width, height, RowSearch::ChangeLists);
    const Outcome searched = load(file, width, height, RowSearch::Bytes);
    if (listed.report.result != searched.report.result || listed.report.dataEnded != searched.report.dataEnded ||
        listed.report.rowsDelivered != searched.report.rowsDelivered ||
        listed.report.rowsDecoded != searched.report.rowsDecoded) {
        return ::testing::AssertionFailure() << "the load reports differ";
    }
    if (listed.allocations != searched.allocations || listed.reads != searched.reads) {
        return ::testing::AssertionFailure() << "the host calls differ";
    }
    for (std::size_t i = 0; i < listed.rows.size(); ++i) {
        if (listed.rows[i].bits != searched.rows[i].bits || listed.rows[i].flags != searched.rows[i].flags) {
            return ::testing::AssertionFailure() << "row " << listed.rows[i].index << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(RowSearch, ListsAndByteSearchAgreeOnEveryConformanceFile)
{
    for (const test::ConformanceCase& c : test::conformanceCases()) {
        const Bytes file = test::readFile(test::testdata("conformance/" + c.file));
        const auto info = describe(file);
        if (!info) {
            continue;
        }
        EXPECT_TRUE(sameBothWays(file, info->width, static_cast<std::int32_t>(info->height))) << c.name;
    }
}

TEST(RowSearch, ListsAndByteSearchAgreeOnRandomCodedData)
{
    std::mt19937 random(29);
    for (int trial = 0; trial < 400; ++trial) {
        const auto width = static_cast<std::uint16_t>(1 + random() % 700);
        const auto height = static_cast<std::uint16_t>(1 + random() % 40);
        Bytes coded(1 + random() % 600);
        for (auto& byte : coded) {
            byte = static_cast<std::uint8_t>(random());
        }
        const auto flags = static_cast<std::uint8_t>(random() % 2 == 0 ? 0 : 0xC0);
        const auto modeWord = static_cast<std::uint16_t>(random() % 3);
        ASSERT_TRUE(sameBothWays(test::qrbFile(width, height, flags, modeWord, coded), width, height))
            << "trial " << trial;
    }
}

TEST(RowSearch, RowsWithMoreChangesThanAListHoldsAreSearched)
{
    // Rows of 4,000 pixels alternating every two pixels: 2,000 changes each, more than a
    // list holds, between rows that fit.
    Bitmap image(4000, 12);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            image.setPixel(x, y, (y % 4 < 2 ? (x / 2) % 2 : x < 100 + 50 * y) ? 1 : 0);
        }
    }
    for (int modeWord : {0, 2}) {
        EncodeOptions options;
        options.modeWord = static_cast<std::uint16_t>(modeWord);
        const EncodeResult encoded = encode(image, options);
        ASSERT_EQ(encoded.status, EncodeStatus::Ok);
        EXPECT_TRUE(sameBothWays(encoded.file, image.width, static_cast<std::int32_t>(image.height)));
    }
}

TEST(RowSearch, BlankLinesOfEitherValueAreRebuiltAsStepByStep)
{
    // Bands of blank lines, all 0 and all 1, of lengths about the 63 steps one Repeat owes
    // and the two V0 steps of a pair, between lines with marks; widths a whole word and not.
    const std::uint32_t bands[] = {1, 2, 3, 4, 62, 63, 64, 65, 130};
    for (std::uint32_t width : {64u, 301u}) {
        std::uint32_t height = 0;
        for (std::uint32_t band : bands) {
            height += 2 * (band + 1);
        }
        Bitmap image(width, height + 1);
        std::uint32_t y = 0;
        for (std::uint32_t band : bands) {
            for (int value : {0, 1}) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    image.setPixel(x, y, (x / 7 + y) % 3 == 0 ? 1 - value : value);
                }
                for (std::uint32_t i = 1; i <= band; ++i) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        image.setPixel(x, y + i, value);
                    }
                }
                y += band + 1;
            }
        }
        for (int modeWord : {0, 1, 2}) {
            for (bool synthesiseAll : {false, true}) {
                if (synthesiseAll && modeWord < 2) {
                    continue;
                }
                EncodeOptions options;
                options.modeWord = static_cast<std::uint16_t>(modeWord);
                options.synthesiseAll = synthesiseAll;
                const EncodeResult encoded = encode(image, options);
                ASSERT_EQ(encoded.status, EncodeStatus::Ok);
                EXPECT_TRUE(sameBothWays(encoded.file, width, static_cast<std::int32_t>(image.height)))
                    << "width " << width << ", ModeWord " << modeWord << (synthesiseAll ? ", lossy" : "");
            }
        }
    }
}

} // namespace
} // namespace qrb
