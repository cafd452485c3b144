// One file's verification: each finding from a small fixture.

#include "qrbconv/verify.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qrbconv::test {
namespace {

namespace fs = std::filesystem;

TEST(Verify, EachFileGetsItsFinding)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "qrbconv_verify";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "empty.qrb").flush();
    std::ofstream(dir / "notes.txt") << "not a page, only a note about the pages\n";
    const auto conformance = [](const char* name) {
        return qrb::test::testdata(std::string("conformance/files/") + name).string();
    };
    struct Case {
        std::string path;
        Finding finding;
    };
    const Case cases[] = {
        {conformance("page-rose-dither-mw0.qrb"), Finding::Ok},
        {conformance("flip-syn-diag-w33-h7-mw0-base-192.qrb"), Finding::Suspect},
        {conformance("hdr-height0.qrb"), Finding::Empty},
        {(dir / "notes.txt").string(), Finding::NotQrb},
        {(dir / "empty.qrb").string(), Finding::Damaged},
        {conformance("trunc-page-rose-dither-mw0-5000.qrb"), Finding::Damaged},
        {(dir / "none.qrb").string(), Finding::CannotRead},
    };
    for (const Case& c : cases) {
        const Verification verified = verifyFile(c.path);
        EXPECT_EQ(findingName(verified.finding), std::string(findingName(c.finding))) << c.path << ": " << verified.message;
        EXPECT_EQ(verified.message.empty(), c.finding == Finding::Ok) << c.path;
        EXPECT_EQ(verified.sha256.size(), c.finding == Finding::CannotRead ? 0u : 64u) << c.path;
    }
}

} // namespace
} // namespace qrbconv::test
