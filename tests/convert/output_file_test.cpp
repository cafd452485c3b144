// Outputs and links: inside an output folder no link is followed, neither the output's
// own name nor a folder on the way, and nothing outside changes; an output given by its
// own path may follow a link, as the shell's `>` does.

#include "qrbconv/output_file.hpp"
#include "qrbconv/output_folders.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qrbconv::test {
namespace {

namespace fs = std::filesystem;

TEST(OutputFile, FollowsNoLinkBelowTheOutputFolder)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "qrbconv_links";
    fs::remove_all(dir);
    fs::create_directories(dir / "out" / "real");
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "v.txt") << "KEEP";
    fs::create_symlink("../outside/v.txt", dir / "out" / "v.png");
    fs::create_symlink("../outside", dir / "out" / "sub");
    fs::create_symlink("../../outside", dir / "out" / "real" / "deep");
    const std::string out = (dir / "out").string();
    const std::uint8_t bytes[] = {'N', 'E', 'W'};

    struct Case {
        const char* what;
        std::string output;
        std::string link;  // the link the refusal names
    };
    const Case cases[] = {
        {"the output's name", out + "/v.png", out + "/v.png"},
        {"a folder on the way", out + "/sub/v.txt", out + "/sub"},
        {"a folder two levels down", out + "/real/deep/v.txt", out + "/real/deep"},
    };
    for (const Case& c : cases) {
        const Outcome failed = writeOutput(c.output, bytes, out);
        ASSERT_TRUE(failed.has_value()) << c.what;
        EXPECT_EQ(failed->kind, ErrorKind::CannotWrite) << c.what;
        EXPECT_NE(failed->message().find(c.link), std::string::npos) << c.what << ": " << failed->message();
        EXPECT_NE(failed->message().find("is a link"), std::string::npos) << c.what << ": " << failed->message();
        EXPECT_EQ(qrb::test::fileText(dir / "outside" / "v.txt"), "KEEP") << c.what;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()), 1);

    // Making the mirrored folders neither fails on a link nor makes anything through it.
    EXPECT_FALSE(prepareOutputFolders(out, std::vector<std::string>{out + "/sub/new/a.png", out + "/real/b.png"}));
    EXPECT_FALSE(fs::exists(dir / "outside" / "new"));

    // A file beside the links is written.
    EXPECT_FALSE(writeOutput(out + "/real/b.png", bytes, out));
    EXPECT_EQ(qrb::test::fileText(dir / "out" / "real" / "b.png"), "NEW");
    // The output folder itself may be a link.
    fs::create_symlink("out", dir / "via");
    EXPECT_FALSE(writeOutput((dir / "via" / "c.png").string(), bytes, (dir / "via").string()));
    EXPECT_EQ(qrb::test::fileText(dir / "out" / "c.png"), "NEW");
}

TEST(OutputFile, AnOutputGivenByItsPathFollowsItsLink)
{
    const fs::path dir = fs::path(::testing::TempDir()) / "qrbconv_own_link";
    fs::remove_all(dir);
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "v.txt") << "KEEP";
    fs::create_symlink("outside/v.txt", dir / "v.png");
    const std::uint8_t bytes[] = {'N', 'E', 'W'};
    EXPECT_FALSE(writeOutput((dir / "v.png").string(), bytes));
    EXPECT_TRUE(fs::is_symlink(dir / "v.png"));
    EXPECT_EQ(qrb::test::fileText(dir / "outside" / "v.txt"), "NEW");
    // A link to a device (as /dev/stdout is) writes there and stays a link.
    fs::create_symlink("/dev/null", dir / "null.png");
    EXPECT_FALSE(writeOutput((dir / "null.png").string(), bytes));
    EXPECT_TRUE(fs::is_symlink(dir / "null.png"));
}

} // namespace
} // namespace qrbconv::test
