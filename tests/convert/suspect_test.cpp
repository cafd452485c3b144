// The suspect rule on the pages it is about: a sound page, data left after the last row,
// the bit-flipped conformance cases that still decode whole, and damage already reported.

#include "qrbconv/suspect.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qrbconv::test {
namespace {

TEST(Suspect, FlagsWholePagesThatLeaveCodedDataUnread)
{
    struct Case {
        const char* file;  // under testdata/conformance/files
        bool suspect;
    };
    const Case cases[] = {
        {"page-rose-dither-mw0.qrb", false},
        {"page-tasn1-01-mw1.qrb", false},
        {"flip-syn-diag-w33-h7-mw0-base-192.qrb", true},       // 29 of 30 coded bytes unread
        {"flip-syn-noise30-w65-h9-mw2-base-193.qrb", true},    // 159 of 161
        {"flip-syn-longrun-w4100-h6-mw1-base-254.qrb", false},  // 1 of 10: within the rule
        {"rand-11-w130-h40-f21-mw2.qrb", true},
        {"trunc-page-rose-dither-mw0-5000.qrb", false},  // not whole: damage of its own
    };
    for (const Case& c : cases) {
        const auto path = qrb::test::testdata(std::string("conformance/files/") + c.file);
        ASSERT_TRUE(std::filesystem::exists(path)) << c.file;
        qrb::Bitmap image;
        EXPECT_EQ(isSuspect(qrb::decode(qrb::test::readFile(path), image)), c.suspect) << c.file;
    }
}

} // namespace
} // namespace qrbconv::test
