// Inputs the fuzzing of the public API found faults with, kept so the faults stay fixed.
// Run under the sanitizer build, a relapse is an error there even when the results agree.

#include "qrb/decode.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qrb::hardening {
namespace {

// fuzz/regressions/api_decode_fuzz/width-0.qrb: a header of width 0 and height 3, which
// recognition accepts, and two coded bytes. decode() once copied each row into a bitmap
// without bytes from a null pointer.
std::vector<std::uint8_t> widthZeroFile() { return test::qrbFile(0, 3, 0x00, 0, {0xD1, 0x40}); }

TEST(WidthZeroImage, DecodesIntoAnEmptyBitmapAsRowByRow)
{
    std::uint32_t rows = 0;
    const DecodeResult streamed = decodeRows(widthZeroFile(), [&](const DecodedRow& row) {
        EXPECT_EQ(row.index, rows);
        EXPECT_TRUE(row.bits.empty());
        ++rows;
        return true;
    });
    EXPECT_EQ(streamed.rowsDelivered, rows);

    Bitmap image(5, 5, 0xFF);
    const DecodeResult whole = decode(widthZeroFile(), image);
    EXPECT_EQ(whole.status, streamed.status);
    EXPECT_EQ(whole.rowsDelivered, streamed.rowsDelivered);
    EXPECT_EQ(whole.rowsDecoded, streamed.rowsDecoded);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_TRUE(image.bits.empty());
}

} // namespace
} // namespace qrb::hardening
