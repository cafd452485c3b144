// The shared pages, encoded with every ModeWord kind, decode to exactly the page.

#include "encoder/encode_image.hpp"
#include "image_samples.hpp"
#include "pages.hpp"
#include "qrb/decode.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qrb::test {
namespace {

struct PageSetting {
    std::uint16_t modeWord;
    bool oneIsBlack;
    ModeChoice choice;
};

class PageRoundTrip : public ::testing::TestWithParam<PageSetting> {};

TEST_P(PageRoundTrip, EveryPageDecodesToItself)
{
    const auto files = pageFiles(testdata("pages"));
    ASSERT_EQ(files.size(), 7u) << "testdata/pages should hold the seven pages";
    for (const auto& file : files) {
        const auto page = loadPbm(file);
        ASSERT_TRUE(page.has_value()) << file;
        EncodeOptions options;
        options.modeWord = GetParam().modeWord;
        options.oneIsBlack = GetParam().oneIsBlack;
        const EncodeResult encoded = encodeImage(*page, options, GetParam().choice);
        ASSERT_EQ(encoded.status, EncodeStatus::Ok) << file << ": " << encoded.message;
        Bitmap decoded;
        ASSERT_EQ(decode(encoded.file, decoded).status, DecodeStatus::Complete) << file;
        const std::string difference = firstDifference(*page, decoded);
        EXPECT_TRUE(difference.empty()) << file << " differs at " << difference;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, PageRoundTrip,
                         ::testing::Values(PageSetting{0, true, ModeChoice::Costed},
                                           PageSetting{1, true, ModeChoice::Costed},
                                           PageSetting{2, true, ModeChoice::Costed},
                                           PageSetting{2, false, ModeChoice::Costed},
                                           PageSetting{0, true, ModeChoice::Plain},
                                           PageSetting{2, true, ModeChoice::Plain}));

} // namespace
} // namespace qrb::test
