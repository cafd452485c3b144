// Every case of the independently made conformance data: the trace of each file under its
// scenario, and for encoded images the image the library's decode delivers.

#include "qrbtrace/trace_run.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"
#include "conformance_cases.hpp"
#include "test_support.hpp"
#include "trace_agreement.hpp"

#include <gtest/gtest.h>

namespace qrb {
namespace {

// The decoded image as P4 with 1 = black.
std::vector<std::uint8_t> asPbm(const Bitmap& image, bool oneIsBlack)
{
    const std::string head = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    std::vector<std::uint8_t> pbm(head.begin(), head.end());
    const auto lastMask = static_cast<std::uint8_t>((image.width & 7) == 0 ? 0xFF : 0xFF << (8 - (image.width & 7)));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t i = 0; i < image.stride; ++i) {
            std::uint8_t byte = image.row(y)[i];
            if (!oneIsBlack) {
                byte = static_cast<std::uint8_t>(~byte);
            }
            if (i + 1 == image.stride) {
                byte &= lastMask;
            }
            pbm.push_back(byte);
        }
    }
    return pbm;
}

class Conformance : public ::testing::TestWithParam<test::ConformanceCase> {};

TEST_P(Conformance, AgreesWithExpectedTraceAndImage)
{
    const test::ConformanceCase& c = GetParam();
    if (test::disputedCases().count(c.name) != 0) {
        GTEST_SKIP() << "disputed case";
    }
    const auto file = test::readFile(test::testdata("conformance/" + c.file));
    std::string error;
    const auto scenario = trace::parseScenario(test::splitWords(c.options, ' '), error);
    ASSERT_TRUE(scenario) << error;
    const auto expected = test::readFile(test::testdata("conformance/" + c.trace));
    EXPECT_TRUE(test::tracesAgree(trace::traceFile(file, *scenario), std::string(expected.begin(), expected.end())));

    if (!c.image.empty()) {
        Bitmap image;
        const DecodeResult result = decode(file, image, {.order = RowOrder::Coded});
        EXPECT_NE(result.status, DecodeStatus::InvalidData);
        const auto info = describe(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(asPbm(image, info->oneIsBlack), test::readFile(test::testdata("conformance/" + c.image)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Conformance, ::testing::ValuesIn(test::conformanceCases()), test::caseTestName);

} // namespace
} // namespace qrb
