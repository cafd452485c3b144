// Seeded random images of every kind, encoded with every ModeWord kind, both polarities and
// both mode choices, must decode to exactly the image.

#include "encoder/encode_image.hpp"
#include "image_samples.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace qrb::test {
namespace {

struct Setting {
    std::uint16_t modeWord;
    ModeChoice choice;
};

std::string settingName(const ::testing::TestParamInfo<Setting>& info)
{
    return "ModeWord" + std::to_string(info.param.modeWord) +
           (info.param.choice == ModeChoice::Plain ? "Plain" : "Costed");
}

class RoundTrip : public ::testing::TestWithParam<Setting> {
protected:
    // Encodes, decodes and compares; the message says which image failed.
    void expectRoundTrip(const Bitmap& image, EncodeOptions options, const std::string& what)
    {
        options.modeWord = GetParam().modeWord;
        const EncodeResult encoded = encodeImage(image, options, GetParam().choice);
        ASSERT_EQ(encoded.status, EncodeStatus::Ok) << what << ": " << encoded.message;
        Bitmap decoded;
        const DecodeResult result = decode(encoded.file, decoded);
        ASSERT_EQ(result.status, DecodeStatus::Complete) << what;
        const std::string difference = firstDifference(image, decoded);
        ASSERT_TRUE(difference.empty()) << what << ": differs at " << difference;
        const auto info = describe(encoded.file);
        ASSERT_TRUE(info) << what;
        EXPECT_EQ(info->oneIsBlack, options.oneIsBlack) << what;
        EXPECT_EQ(info->modeWord, options.modeWord) << what;
    }
};

TEST_P(RoundTrip, SeededSmallImagesOfEveryPattern)
{
    const Pattern patterns[] = {Pattern::Noise,   Pattern::Runs,         Pattern::VerticalLines,
                                Pattern::HorizontalLines, Pattern::Stripes, Pattern::Checkerboard,
                                Pattern::Blank,   Pattern::Solid};
    const double densities[] = {0.05, 0.3, 0.5, 0.9};
    std::mt19937 random(20240607);
    for (int trial = 0; trial < 400; ++trial) {
        const Pattern pattern = patterns[trial % 8];
        const double density = densities[(trial / 8) % 4];
        const std::uint32_t width = 1 + static_cast<std::uint32_t>(random() % 70);
        const std::uint32_t height = 1 + static_cast<std::uint32_t>(random() % 9);
        const Bitmap image = makeImage(pattern, width, height, density, random);
        EncodeOptions options;
        options.oneIsBlack = (trial & 1) != 0;
        options.wideRuns = trial % 7 == 0;
        expectRoundTrip(image, options,
                        std::string(patternName(pattern)) + " " + std::to_string(width) + "x" +
                            std::to_string(height) + " density " + std::to_string(density) + " trial " +
                            std::to_string(trial));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_P(RoundTrip, TallImagesKeepTheModeStreamAcrossRowsAndPairs)
{
    std::mt19937 random(77);
    for (const Pattern pattern : {Pattern::Runs, Pattern::VerticalLines, Pattern::Noise, Pattern::Blank}) {
        const Bitmap image = makeImage(pattern, 1 + static_cast<std::uint32_t>(random() % 200), 150 + static_cast<std::uint32_t>(random() % 60), 0.2, random);
        expectRoundTrip(image, EncodeOptions{}, patternName(pattern));
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Rows wider than 4,095 pixels whose runs need wide chunks, chosen by the encoder itself.
TEST_P(RoundTrip, LongRunsChooseWideChunks)
{
    for (const std::uint32_t width : {4096u, 4097u, 5000u, 40000u, 65535u}) {
        Bitmap image(width, 5, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            image.setPixel(x, 0, x >= std::min(4500u, width - 1) ? 1 : 0);  // a first run of 4,500
            image.setPixel(x, 1, (x / 4400) % 2 == 1 ? 1 : 0);
            image.setPixel(x, 2, x == width / 2 ? 1 : 0);
            // Row 3 stays clear; row 4 has a run of 32,767 where the width allows.
            image.setPixel(x, 4, x == std::min(32767u, width / 2) ? 1 : 0);
        }
        expectRoundTrip(image, EncodeOptions{}, "width " + std::to_string(width));
        if (HasFatalFailure()) {
            return;
        }
        const auto info = describe(encodeImage(image, EncodeOptions{}, GetParam().choice).file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->narrowRuns, width < 4500) << "width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(ModeWords, RoundTrip,
                         ::testing::Values(Setting{0, ModeChoice::Plain}, Setting{1, ModeChoice::Plain},
                                           Setting{2, ModeChoice::Plain}, Setting{0, ModeChoice::Costed},
                                           Setting{1, ModeChoice::Costed}, Setting{2, ModeChoice::Costed},
                                           Setting{0x8000, ModeChoice::Costed}),
                         settingName);

} // namespace
} // namespace qrb::test
