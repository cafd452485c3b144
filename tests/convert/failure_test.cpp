// A failure's one-line message composed from its subject and reason, and the library's
// readers naming the file as the subject, apart from what went wrong with it.

#include "qrbconv/error.hpp"
#include "qrbconv/input_file.hpp"
#include "qrbconv/pbm_format.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace qrbconv::test {
namespace {

TEST(Failure, MessageIsSubjectThenReasonOrTheReasonAlone)
{
    struct Case {
        Failure failure;
        const char* message;
    };
    const Case cases[] = {
        {{ErrorKind::Damaged, "scans/a.qrb", "damaged page: 7 bytes, shorter than a QRB header"},
         "scans/a.qrb: damaged page: 7 bytes, shorter than a QRB header"},
        // A subject that holds ": " itself is kept whole.
        {{ErrorKind::CannotWrite, "out/a: b.png", "cannot write: Permission denied"},
         "out/a: b.png: cannot write: Permission denied"},
        // No file to name: a request that contradicts itself, a writer's own fault.
        {{ErrorKind::Invalid, "", "--text needs --ocr LANG: the text is what recognition finds"},
         "--text needs --ocr LANG: the text is what recognition finds"},
        {{ErrorKind::Internal, "", "PNG writer failed: out of memory"}, "PNG writer failed: out of memory"},
        // A subject in the middle of the line stays in the reason.
        {{ErrorKind::Invalid, "", "the output a.png is also an input; writing it would destroy the input"},
         "the output a.png is also an input; writing it would destroy the input"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure.message(), c.message);
    }
}

TEST(Failure, ReadersNameTheFileAsTheSubject)
{
    constexpr std::string_view kHeaderOnly = "P4\n";
    const auto pbm = readPbm({reinterpret_cast<const std::uint8_t*>(kHeaderOnly.data()), kHeaderOnly.size()},
                             "page.pbm");
    ASSERT_FALSE(pbm.ok());
    EXPECT_EQ(pbm.failure().subject, "page.pbm");
    EXPECT_EQ(pbm.failure().reason, "damaged PBM file: its header has no width and height");
    EXPECT_EQ(pbm.failure().message(), "page.pbm: damaged PBM file: its header has no width and height");

    const std::string missing = std::string(::testing::TempDir()) + "qrbconv_failure_missing.qrb";
    const auto read = readInput(missing);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().kind, ErrorKind::CannotRead);
    EXPECT_EQ(read.failure().subject, inputName(missing));
    EXPECT_FALSE(read.failure().reason.empty());
}

} // namespace
} // namespace qrbconv::test
