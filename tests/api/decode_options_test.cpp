// The decoding choices a caller makes: row order, pixel values, a size limit, stopping
// early, and files named by path.

#include "qrb/decode.hpp"
#include "qrb/encode.hpp"
#include "qrb/info.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace qrb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A page whose top and bottom differ: a black bar over the top three rows.
Bitmap markedPage()
{
    Bitmap page(45, 20);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
            page.setPixel(x, y, 1);
        }
    }
    page.setPixel(40, 17, 1);
    return page;
}

Bitmap flipped(const Bitmap& image)
{
    Bitmap out(image.width, image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::copy(image.row(y).begin(), image.row(y).end(), out.row(image.height - 1 - y).begin());
    }
    return out;
}

Bytes encoded(const Bitmap& image, std::uint32_t orientation, bool oneIsBlack = true)
{
    EncodeOptions options;
    options.orientation = orientation;
    options.oneIsBlack = oneIsBlack;
    EncodeResult result = encode(image, options);
    EXPECT_EQ(result.status, EncodeStatus::Ok) << result.message;
    return result.file;
}

TEST(Orientation, EitherCodeDecodesUprightToThePageEncoded)
{
    const Bitmap page = markedPage();
    for (std::uint32_t code : {1u, 4u}) {
        const Bytes file = encoded(page, code);
        ASSERT_EQ(describe(file)->orientation, code);
        Bitmap upright;
        EXPECT_TRUE(decode(file, upright).complete());
        EXPECT_EQ(upright, page) << "code " << code;

        Bitmap coded;
        EXPECT_TRUE(decode(file, coded, {.order = RowOrder::Coded}).complete());
        EXPECT_EQ(coded, code == 4 ? flipped(page) : page) << "code " << code;

        std::vector<std::uint32_t> uprightIndices;
        decodeRows(file, [&](const DecodedRow& row) {
            uprightIndices.push_back(row.uprightIndex);
            EXPECT_EQ(row.uprightIndex, describe(file)->uprightRow(row.index));
            return true;
        });
        ASSERT_EQ(uprightIndices.size(), page.height);
        EXPECT_EQ(uprightIndices.front(), code == 4 ? page.height - 1 : 0u);
    }
    EXPECT_STREQ(orientationText(4), "stored bottom-up");
    EXPECT_STREQ(orientationText(1), "stored top-down");
}

TEST(PixelValues, BlackIsOneWhateverThePolarity)
{
    const Bitmap page = markedPage();
    for (bool oneIsBlack : {true, false}) {
        // The bitmap's values are coded as they are, whichever value is black.
        const Bitmap& values = page;
        Bitmap asCoded;
        Bitmap black;
        const Bytes file = encoded(values, 1, oneIsBlack);
        decode(file, asCoded);
        decode(file, black, {.values = PixelValues::BlackIsOne});
        EXPECT_EQ(asCoded, values);
        Bitmap expected = values;
        if (!oneIsBlack) {
            for (auto& byte : expected.bits) {
                byte = static_cast<std::uint8_t>(~byte);
            }
        }
        EXPECT_EQ(black, expected) << "oneIsBlack " << oneIsBlack;

        decodeRows(
            file,
            [&](const DecodedRow& row) {
                EXPECT_EQ(row.bits[0] & 0x80, expected.pixel(0, row.uprightIndex) << 7);
                return true;
            },
            PixelValues::BlackIsOne);
    }
}

TEST(PixelValues, UndeliveredRowsAreWhiteInEitherValues)
{
    Bytes cut = encoded(markedPage(), 1, false);
    cut.resize(30);
    for (PixelValues values : {PixelValues::AsCoded, PixelValues::BlackIsOne}) {
        Bitmap image;
        const DecodeResult result = decode(cut, image, {.values = values});
        ASSERT_EQ(result.status, DecodeStatus::Truncated);
        const std::uint8_t white = values == PixelValues::BlackIsOne ? 0x00 : 0xF8;
        EXPECT_EQ(image.row(image.height - 1)[5], white);
    }
}

TEST(RowHandler, ReturningFalseStopsTheDecode)
{
    const Bytes file = encoded(markedPage(), 4);
    std::uint32_t calls = 0;
    const DecodeResult result = decodeRows(file, [&](const DecodedRow&) { return ++calls < 3; });
    EXPECT_EQ(result.status, DecodeStatus::Stopped);
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(result.rowsDelivered, 3u);
}

TEST(RowHandler, AnExceptionReachesTheCallerAndTheLibraryStaysUsable)
{
    const Bytes file = encoded(markedPage(), 1);
    EXPECT_THROW(decodeRows(file,
                            [](const DecodedRow& row) -> bool {
                                if (row.index == 5) {
                                    throw std::runtime_error("enough");
                                }
                                return true;
                            }),
                 std::runtime_error);
    Bitmap image;
    EXPECT_TRUE(decode(file, image).complete());
    EXPECT_EQ(image, markedPage());
}

TEST(MaxPixels, ALargerClaimIsRefusedAndTheBitmapLeftAsItWas)
{
    // 185 bytes could claim 65,535 x 65,535 pixels: the limit refuses before allocating.
    const Bytes huge = test::qrbFile(65535, 65535, 0x20, 0, Bytes(160, 0xAA));
    Bitmap image(3, 3, 0x55);
    const DecodeResult result = decode(huge, image, {.maxPixels = 1u << 30});
    EXPECT_EQ(result.status, DecodeStatus::TooLarge);
    EXPECT_EQ(result.rowsExpected, 65535u);
    EXPECT_EQ(image, Bitmap(3, 3, 0x55));

    const Bytes file = encoded(markedPage(), 1);
    EXPECT_EQ(decode(file, image, {.maxPixels = 45 * 20 - 1}).status, DecodeStatus::TooLarge);
    EXPECT_TRUE(decode(file, image, {.maxPixels = 45 * 20}).complete());
}

TEST(Decode, AFileThatIsNotQrbLeavesTheBitmapAsItWas)
{
    Bitmap image(9, 2, 0xAB);
    const Bitmap before = image;
    EXPECT_EQ(decode(Bytes(100, 'x'), image).status, DecodeStatus::NotQrb);
    EXPECT_EQ(decode(Bytes(5, 'V'), image).status, DecodeStatus::HeaderIncomplete);
    EXPECT_EQ(image.bits, before.bits);
}

TEST(Describe, SaysWhyAFileIsNotDescribed)
{
    EXPECT_EQ(describe(Bytes(23, 0)).recognition, Recognition::TooShort);
    EXPECT_EQ(describe(Bytes(24, 0)).recognition, Recognition::NotQrb);
    EXPECT_EQ(describe(encoded(markedPage(), 1)).recognition, Recognition::Qrb);
    EXPECT_STREQ(recognitionText(Recognition::TooShort), "shorter than a QRB header");
}

class FilePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("qrb-api-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& name, const Bytes& bytes)
    {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(FilePaths, DecodeAndDescribeByPathSayWhyTheyFailed)
{
    const struct {
        std::filesystem::path path;
        Recognition recognition;
        DecodeStatus status;
    } cases[] = {
        {write("page.qrb", encoded(markedPage(), 4)), Recognition::Qrb, DecodeStatus::Complete},
        {write("short.qrb", Bytes(10, 'V')), Recognition::TooShort, DecodeStatus::HeaderIncomplete},
        {write("other.png", Bytes(200, 0x89)), Recognition::NotQrb, DecodeStatus::NotQrb},
        {folder_ / "missing.qrb", Recognition::CannotRead, DecodeStatus::CannotRead},
        {folder_, Recognition::CannotRead, DecodeStatus::CannotRead},
    };
    for (const auto& c : cases) {
        const Description described = describeFile(c.path);
        EXPECT_EQ(described.recognition, c.recognition) << c.path;
        Bitmap image;
        const DecodeResult decoded = decodeFile(c.path, image);
        EXPECT_EQ(decoded.status, c.status) << c.path;
        EXPECT_EQ(bool(decoded.error), c.status == DecodeStatus::CannotRead) << c.path;
        if (c.status == DecodeStatus::Complete) {
            EXPECT_EQ(image, markedPage());
        }
    }
    EXPECT_EQ(describeFile(folder_ / "missing.qrb").error, std::errc::no_such_file_or_directory);
}

TEST(Bitmap, EqualityComparesPixelsNotPaddingOrStride)
{
    Bitmap a(12, 2);
    Bitmap b(12, 2);
    a.setPixel(11, 1, 1);
    b.setPixel(11, 1, 1);
    b.row(0)[1] |= 0x0F;  // bits past the width
    EXPECT_EQ(a, b);
    Bitmap wide;
    wide.width = 12;
    wide.height = 2;
    wide.stride = 4;
    wide.bits.assign(8, 0xEE);
    for (std::uint32_t y = 0; y < 2; ++y) {
        std::copy(a.row(y).begin(), a.row(y).end(), wide.bits.begin() + y * 4);
    }
    EXPECT_EQ(wide, a);
    b.setPixel(0, 0, 1);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace qrb
