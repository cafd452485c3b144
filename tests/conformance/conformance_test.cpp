// Every case of the independently made conformance data: the trace of each file under its
// scenario, and for encoded images the image the library's decode delivers.

#include "qrbtrace/trace_run.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"
#include "test_support.hpp"
#include "trace_agreement.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace qrb {
namespace {

struct Case {
    std::string name, file, options, trace, image;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

std::vector<Case> loadManifest()
{
    std::ifstream in(test::testdata("conformance/manifest.tsv"));
    std::vector<Case> cases;
    for (std::string line; std::getline(in, line);) {
        auto f = splitOn(line, '\t');
        f.resize(5);
        cases.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return cases;
}

std::set<std::string> disputedCases()
{
    std::ifstream in(test::testdata("disputed-cases.txt"));
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            names.insert(line.substr(0, line.find('\t')));
            std::printf("disputed, not checked: %s\n", line.c_str());
        }
    }
    return names;
}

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

class Conformance : public ::testing::TestWithParam<Case> {};

TEST_P(Conformance, AgreesWithExpectedTraceAndImage)
{
    const Case& c = GetParam();
    static const std::set<std::string> disputed = disputedCases();
    if (disputed.count(c.name) != 0) {
        GTEST_SKIP() << "disputed case";
    }
    const auto file = test::readFile(test::testdata("conformance/" + c.file));
    std::vector<std::string> words;
    for (const auto& w : splitOn(c.options, ' ')) {
        if (!w.empty()) {
            words.push_back(w);
        }
    }
    std::string error;
    const auto scenario = trace::parseScenario(words, error);
    ASSERT_TRUE(scenario) << error;
    const auto expected = test::readFile(test::testdata("conformance/" + c.trace));
    EXPECT_TRUE(test::tracesAgree(trace::traceFile(file, *scenario), std::string(expected.begin(), expected.end())));

    if (!c.image.empty()) {
        Bitmap image;
        const DecodeResult result = decode(file, image);
        EXPECT_NE(result.status, DecodeStatus::InvalidData);
        const auto info = describe(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(asPbm(image, info->oneIsBlack), test::readFile(test::testdata("conformance/" + c.image)));
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Conformance, ::testing::ValuesIn(loadManifest()), caseName);

} // namespace
} // namespace qrb
