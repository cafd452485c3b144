// What the encoder refuses, with a clear status, and what the lossy option reports.

#include "encoder/image_coder.hpp"
#include "image/row_synthesis.hpp"
#include "image_samples.hpp"
#include "qrb/decode.hpp"
#include "qrb/encode.hpp"
#include "qrb/info.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qrb::test {
namespace {

TEST(EncodeRefusal, SizesOutsideTheHeaderFields)
{
    for (const auto& [width, height] : {std::pair{0u, 5u}, {5u, 0u}, {65536u, 1u}, {1u, 65536u}}) {
        Bitmap image;
        image.width = width;
        image.height = height;
        image.stride = (width + 7) / 8;
        image.bits.assign(std::size_t{image.stride} * height, 0);
        const EncodeResult result = encode(image);
        EXPECT_EQ(result.status, EncodeStatus::BadSize) << width << "x" << height;
        EXPECT_TRUE(result.file.empty());
        EXPECT_FALSE(result.message.empty());
    }
}

TEST(EncodeRefusal, BitmapShorterThanItsSize)
{
    Bitmap image(20, 4);
    image.bits.resize(image.bits.size() - 1);
    EXPECT_EQ(encode(image).status, EncodeStatus::BadSize);
}

TEST(EncodeRefusal, BadOptions)
{
    const Bitmap image(16, 4);
    EncodeOptions orientation;
    orientation.orientation = 2;
    EXPECT_EQ(encode(image, orientation).status, EncodeStatus::BadOptions);
    for (const std::uint16_t modeWord : {std::uint16_t{0}, std::uint16_t{1}}) {
        EncodeOptions lossy;
        lossy.modeWord = modeWord;
        lossy.synthesiseAll = true;
        EXPECT_EQ(encode(image, lossy).status, EncodeStatus::BadOptions) << modeWord;
    }
}

// A first row that starts with 40,000 pixels of 0: against the all-set row above it only a
// Horizontal reaches its first change, and no chunks code a run that long.
TEST(EncodeRefusal, RunBeyondWideChunks)
{
    Bitmap image(65535, 1, 0);
    for (std::uint32_t x = 40000; x < image.width; ++x) {
        image.setPixel(x, 0, 1);
    }
    for (const std::uint16_t modeWord : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2}}) {
        EncodeOptions options;
        options.modeWord = modeWord;
        const EncodeResult result = encode(image, options);
        EXPECT_EQ(result.status, EncodeStatus::Unexpressible) << modeWord;
        EXPECT_TRUE(result.file.empty());
        EXPECT_NE(result.message.find("run"), std::string::npos);
    }
}

TEST(EncodeOptions, HeaderCarriesPolarityOrientationAndRunWidth)
{
    Bitmap image(300, 3, 0);
    image.setPixel(7, 1, 1);
    EncodeOptions options;
    options.oneIsBlack = false;
    options.orientation = 1;
    options.modeWord = 0x0102;
    const EncodeResult narrow = encode(image, options);
    ASSERT_EQ(narrow.status, EncodeStatus::Ok);
    ASSERT_GE(narrow.file.size(), 24u);
    EXPECT_EQ(narrow.file[21], 0x20);  // polarity 0, orientation 1, narrow runs
    EXPECT_EQ(narrow.file[22], 0x02);
    EXPECT_EQ(narrow.file[23], 0x01);
    const auto info = describe(narrow.file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 300u);
    EXPECT_EQ(info->height, 3u);
    EXPECT_EQ(info->orientation, 1u);
    EXPECT_FALSE(info->oneIsBlack);
    EXPECT_TRUE(info->narrowRuns);

    options.wideRuns = true;
    options.oneIsBlack = true;
    options.orientation = 4;
    const EncodeResult wide = encode(image, options);
    ASSERT_EQ(wide.status, EncodeStatus::Ok);
    EXPECT_EQ(wide.file[21], 0x41);
    Bitmap decoded;
    ASSERT_EQ(decode(wide.file, decoded).status, DecodeStatus::Complete);
    EXPECT_TRUE(samePixels(image, decoded));
}

// Synthesising every pair: the decoder's rows differ from the image in exactly the pixels
// the encoder reports, and only in the synthesised rows.
TEST(EncodeLossy, ReportsThePixelsThatDiffer)
{
    std::mt19937 random(11);
    for (const std::uint32_t height : {2u, 7u, 40u}) {
        const Bitmap image = makeImage(Pattern::Runs, 90, height, 0.4, random);
        EncodeOptions options;
        options.modeWord = 2;
        options.synthesiseAll = true;
        const EncodeResult result = encode(image, options);
        ASSERT_EQ(result.status, EncodeStatus::Ok);
        EXPECT_EQ(result.synthesisedPairs, height / 2);
        Bitmap decoded;
        ASSERT_EQ(decode(result.file, decoded).status, DecodeStatus::Complete);
        std::uint64_t differing = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                if (image.pixel(x, y) != decoded.pixel(x, y)) {
                    ++differing;
                    EXPECT_TRUE(y % 2 == 0 && y + 1 < height) << "coded row " << y << " differs";
                }
            }
        }
        EXPECT_EQ(result.differingPixels, differing) << "height " << height;
        EXPECT_GT(differing, 0u) << "height " << height;
    }
}

TEST(EncodeLossless, SynthesisesOnlyExactPairs)
{
    // Rows 0 and 2 set, row 1 between them set too: the synthesised row is exact.
    Bitmap image(40, 4, 0xFF);
    image.setPixel(10, 3, 0);
    EncodeOptions options;
    options.modeWord = 2;
    const EncodeResult result = encode(image, options);
    ASSERT_EQ(result.status, EncodeStatus::Ok);
    EXPECT_EQ(result.differingPixels, 0u);
    EXPECT_EQ(result.synthesisedPairs, 2u);
}

} // namespace
} // namespace qrb::test
