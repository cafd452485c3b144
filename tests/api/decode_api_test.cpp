// The public API: describing files and decoding them, with each outcome told apart.

#include "qrb/decode.hpp"
#include "qrb/encode.hpp"
#include "qrb/info.hpp"
#include "entropy/mode_stream.hpp"
#include "stream_builder.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qrb {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes page() { return test::readFile(test::testdata("conformance/files/page-rose-dither-mw2.qrb")); }

TEST(Describe, ReportsTheHeaderFields)
{
    const auto info = describe(page());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 560u);
    EXPECT_EQ(info->height, 368u);
    EXPECT_EQ(info->modeWord, 2);
    EXPECT_TRUE(info->synthesisFlags);
    EXPECT_EQ(info->codedBytes, page().size() - 24);
    EXPECT_GT(info->bitsPerPixel(), 0.0);
}

TEST(Describe, RefusesWhatRecognitionRefuses)
{
    const Bytes whole = page();
    Bytes wrongMagic = whole;
    wrongMagic[0] = 'X';
    Bytes prefix = test::qrbFile(8, 8, 0, 0, {});
    const char text[] = "VESKOCRDocume";
    std::copy(text, text + 13, prefix.begin());
    for (const Bytes& file : {Bytes(whole.begin(), whole.begin() + 23), wrongMagic, prefix}) {
        EXPECT_FALSE(describe(file));
    }
}

TEST(Decode, TellsCompleteTruncatedAndInvalidApart)
{
    Bitmap image;
    const DecodeResult whole = decode(page(), image);
    EXPECT_EQ(whole.status, DecodeStatus::Complete);
    EXPECT_EQ(whole.rowsDecoded, 368u);
    EXPECT_EQ(image.width, 560u);
    EXPECT_EQ(image.height, 368u);

    Bytes cut = page();
    cut.resize(cut.size() / 2);
    const DecodeResult truncated = decode(cut, image);
    EXPECT_EQ(truncated.status, DecodeStatus::Truncated);
    EXPECT_LT(truncated.rowsDecoded, 368u);
    EXPECT_EQ(truncated.rowsDelivered, truncated.rowsDecoded + 1);
    EXPECT_EQ(truncated.rowsExpected, 368u);

    test::StreamBuilder stream;
    stream.pair(V0, 12);
    EXPECT_EQ(decode(test::qrbFile(8, 3, 0, 0, stream.bytes()), image).status, DecodeStatus::InvalidData);

    EXPECT_EQ(decode(Bytes(10, 'V'), image).status, DecodeStatus::HeaderIncomplete);
    Bytes wrong = page();
    wrong[20] = 2;
    EXPECT_EQ(decode(wrong, image).status, DecodeStatus::NotQrb);
}

TEST(Decode, UndeliveredRowsAreWhite)
{
    Bytes cut = page();
    cut.resize(cut.size() / 3);
    const auto info = describe(cut);
    ASSERT_TRUE(info);
    const std::uint8_t white = info->oneIsBlack ? 0x00 : 0xFF;
    ASSERT_TRUE(info->storedBottomUp());
    Bitmap image;
    const DecodeResult result = decode(cut, image);
    ASSERT_EQ(result.status, DecodeStatus::Truncated);
    // The rows never delivered are the last coded ones: the top of the upright page.
    for (std::uint32_t y = 0; y < image.height - result.rowsDelivered; ++y) {
        for (std::uint8_t byte : image.row(y)) {
            ASSERT_EQ(byte, white) << "row " << y;
        }
    }
}

TEST(Decode, BitsPastTheWidthAreClear)
{
    // A first run of 16 fills the 12-pixel row and the four bits past it.
    test::StreamBuilder stream;
    stream.pair(Horizontal, V0).run(1, 16).run(0, 1);
    Bitmap image;
    EXPECT_TRUE(decode(test::qrbFile(12, 1, 0, 0, stream.bytes()), image).complete());
    EXPECT_EQ(image.bits, (Bytes{0xFF, 0xF0}));
}

TEST(Decode, ImageOfWidthZeroHasRowsOfNoBytes)
{
    // Zero bytes per line leave the input buffer no room: the first bit finds the end, so
    // row 0 and the repeated row are delivered.
    test::StreamBuilder stream;
    stream.pair(V0, V0).pair(V0, V0);
    Bitmap image;
    const DecodeResult result = decode(test::qrbFile(0, 3, 0, 0, stream.bytes()), image);
    EXPECT_EQ(result.status, DecodeStatus::Truncated);
    EXPECT_EQ(result.rowsDelivered, 2u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_TRUE(image.bits.empty());
}

TEST(Decode, ReusesABitmapOnlyWhenItsStorageFits)
{
    Bitmap fresh;
    ASSERT_TRUE(decode(page(), fresh).complete());
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, fresh.bits.size()}) {
        Bitmap image;
        image.width = fresh.width;
        image.height = fresh.height;
        image.bits.resize(bytes, 0x55);
        EXPECT_TRUE(decode(page(), image).complete());
        EXPECT_EQ(image, fresh) << bytes;
    }
}

TEST(DecodeRows, HandsOutEveryRowInOrder)
{
    std::vector<std::uint32_t> indices;
    const DecodeResult result = decodeRows(page(), [&](const DecodedRow& row) {
        indices.push_back(row.index);
        EXPECT_EQ(row.bits.size(), 70u);
        return true;
    });
    EXPECT_TRUE(result.complete());
    ASSERT_EQ(indices.size(), 368u);
    for (std::uint32_t i = 0; i < indices.size(); ++i) {
        ASSERT_EQ(indices[i], i);
    }
}

} // namespace
} // namespace qrb

namespace qrb::test {
namespace {

// The coded bytes read: all of an encoder's file, as many fewer as follow its last row,
// and all there are when the data end early.
TEST(Decode, CountsTheCodedBytesItRead)
{
    Bitmap page(70, 33);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        page.setPixel((y * 7) % page.width, y, 1);
    }
    const std::vector<std::uint8_t> whole = encode(page).file;
    std::vector<std::uint8_t> padded = whole;
    padded.insert(padded.end(), 40, 0x5A);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 30);
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* file;
        std::uint64_t unread;
    };
    for (const Case& c : {Case{"whole", &whole, 0}, Case{"40 bytes after it", &padded, 40}, Case{"cut", &cut, 0}}) {
        Bitmap image;
        const DecodeResult result = decode(*c.file, image);
        EXPECT_EQ(result.codedBytes, c.file->size() - 24) << c.what;
        EXPECT_EQ(result.codedBytesUnread(), c.unread) << c.what;
    }
}

} // namespace
} // namespace qrb::test
