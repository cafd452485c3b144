// decode() rebuilds the rows in the caller's bitmap; decodeRows() hands out rows rebuilt in
// the decoder's row buffers. The two must give the same pixels, the same padding and the
// same result, in both row orders and both pixel values, into a bitmap that holds other
// content: on every conformance file (damaged ones included), on random coded data and
// on an encoded page with rows of every kind.

#include "conformance_cases.hpp"
#include "qrb/decode.hpp"
#include "qrb/encode.hpp"
#include "qrb/info.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace qrb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What decode() gives, built from decodeRows(): each row copied to its place, rows never
// delivered white, bits past the width clear.
Bitmap fromRows(const Bytes& file, const DecodeOptions& options, DecodeResult& result)
{
    const FileInfo info = *describe(file);
    Bitmap image(info.width, info.height);
    const bool upright = options.order == RowOrder::Upright;
    std::vector<bool> delivered(info.height);
    result = decodeRows(
        file,
        [&](const DecodedRow& row) {
            const std::uint32_t y = upright ? row.uprightIndex : row.index;
            std::copy(row.bits.begin(), row.bits.end(), image.row(y).begin());
            delivered[y] = true;
            return true;
        },
        options.values);
    const bool blackIsOne = options.values == PixelValues::BlackIsOne || info.oneIsBlack;
    for (std::uint32_t y = 0; y < info.height; ++y) {
        auto row = image.row(y);
        if (!delivered[y]) {
            std::fill(row.begin(), row.end(), blackIsOne ? 0x00 : 0xFF);
        }
        if ((info.width & 7) != 0) {
            row.back() &= static_cast<std::uint8_t>(0xFF << (8 - (info.width & 7)));
        }
    }
    return image;
}

::testing::AssertionResult sameInPlace(const Bytes& file)
{
    const auto info = describe(file);
    // Not QRB: decode() builds nothing. The largest header's 4.3 Gpx would take 537 MB.
    if (!info || std::uint64_t{info->width} * info->height > 20'000'000) {
        return ::testing::AssertionSuccess();
    }
    for (const RowOrder order : {RowOrder::Upright, RowOrder::Coded}) {
        for (const PixelValues values : {PixelValues::AsCoded, PixelValues::BlackIsOne}) {
            DecodeOptions options;
            options.order = order;
            options.values = values;
            DecodeResult expectedResult;
            const Bitmap expected = fromRows(file, options, expectedResult);
            Bitmap image(info->width, info->height, 0x5A);  // reused, with other content
            const DecodeResult result = decode(file, image, options);
            const char* where = order == RowOrder::Upright ? "upright" : "coded order";
            if (result.status != expectedResult.status || result.rowsDelivered != expectedResult.rowsDelivered ||
                result.rowsDecoded != expectedResult.rowsDecoded) {
                return ::testing::AssertionFailure() << where << ": the results differ";
            }
            if (image.bits != expected.bits) {
                return ::testing::AssertionFailure() << where << ": the bitmaps differ";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(DecodeInPlace, MatchesTheRowsOfDecodeRowsOnEveryConformanceFile)
{
    std::set<std::string> files;  // many cases share a file under other scenarios
    for (const test::ConformanceCase& c : test::conformanceCases()) {
        if (files.insert(c.file).second) {
            EXPECT_TRUE(sameInPlace(test::readFile(test::testdata("conformance/" + c.file)))) << c.name;
        }
    }
}

TEST(DecodeInPlace, MatchesTheRowsOfDecodeRowsOnRandomCodedData)
{
    std::mt19937 random(31);
    for (int trial = 0; trial < 300; ++trial) {
        const auto width = static_cast<std::uint16_t>(1 + random() % 300);
        const auto height = static_cast<std::uint16_t>(1 + random() % 30);
        Bytes coded(1 + random() % 400);
        for (auto& byte : coded) {
            byte = static_cast<std::uint8_t>(random());
        }
        // Either polarity and orientation, either run-chunk width.
        const auto flags = static_cast<std::uint8_t>((random() % 2) | (random() % 2 == 0 ? 0x20 : 0) |
                                                     (random() % 2 == 0 ? 0 : 0xC0));
        const auto modeWord = static_cast<std::uint16_t>(random() % 3);
        ASSERT_TRUE(sameInPlace(test::qrbFile(width, height, flags, modeWord, coded))) << "trial " << trial;
    }
}

TEST(DecodeInPlace, MatchesTheRowsOfDecodeRowsOnAnEncodedImage)
{
    // Bars that repeat down the rows (Repeat, vertical modes) above a dithered band
    // (horizontal modes), an odd height and a width that is no multiple of 8.
    Bitmap image(701, 301);
    std::mt19937 random(37);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const bool bar = (x / 7 + y / 20) % 3 == 0 && y % 20 < 14;
            const bool dot = y > 200 && random() % 3 == 0;
            image.setPixel(x, y, bar || dot ? 1 : 0);
        }
    }
    for (const int modeWord : {0, 2}) {
        EncodeOptions options;
        options.modeWord = static_cast<std::uint16_t>(modeWord);
        const EncodeResult encoded = encode(image, options);
        ASSERT_EQ(encoded.status, EncodeStatus::Ok);
        EXPECT_TRUE(sameInPlace(encoded.file));
        EXPECT_TRUE(sameInPlace(Bytes(encoded.file.begin(), encoded.file.begin() + encoded.file.size() / 2)));
    }
}

} // namespace
} // namespace qrb
