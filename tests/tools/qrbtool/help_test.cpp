// qrbtool --help, COMMAND --help, help COMMAND and --version.

#include "tool_run.hpp"

#include "qrb/version.hpp"

#include <gtest/gtest.h>
#include <png.h>

namespace qrbtool::test {
namespace {

struct HelpCase {
    const char* command;
    std::vector<std::string> mentions;  // options and facts the text must give
};

TEST(QrbtoolHelp, EveryCommandHasItsOwnHelp)
{
    const HelpCase cases[] = {
        {"info", {"--json", "orientation", "polarity", "ModeWord", "synthesis flags", "bits per pixel", "SHA-256",
                  "U+FFFD", "fileHex"}},
        {"convert", {"-o, --output", "--outdir", "--format", "--jobs", "--keep-partial", "--coded-order", "--dpi",
                     "--title", "no resolution", "Group 4", "PDF", "Exit status", "--skip-existing", "--max-pixels",
                     "--memory-budget", "A folder as IN is walked", "another format it is refused",
                     ".NAME.qrbtool-PID-N.part"}},
        {"encode", {"--mode-word", "--polarity", "--orientation", "--wide-runs", "--lossy", "--threshold"}},
        {"bench", {"--repeat", "--max-pixels", "total: F files, P Mpx, best B ms, median M ms"}},
    };
    for (const auto& c : cases) {
        const ToolRun asOption = runTool({c.command, "--help"});
        EXPECT_EQ(asOption.status, 0) << c.command;
        EXPECT_TRUE(asOption.out.starts_with(std::string("usage: qrbtool ") + c.command)) << asOption.out;
        for (const auto& mention : c.mentions) {
            EXPECT_NE(asOption.out.find(mention), std::string::npos) << c.command << " help lacks " << mention;
        }
        const ToolRun asCommand = runTool({"help", c.command});
        EXPECT_EQ(asCommand.status, 0);
        EXPECT_EQ(asCommand.out, asOption.out);
    }
}

TEST(QrbtoolHelp, OverviewListsCommandsAndExitStatuses)
{
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* mention : {"info", "convert", "encode", "bench", "0  done", "1  damaged", "2  usage", "3  not QRB",
                                "4  cannot read", "5  cannot write", "6  refused", "7  internal"}) {
        EXPECT_NE(run.out.find(mention), std::string::npos) << mention;
    }
    const ToolRun bare = runTool({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err, run.out) << "without a command the overview goes to standard error";
}

TEST(QrbtoolHelp, VersionNamesTheLibraries)
{
    const ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.status, 0);
    const std::string prefix = std::string("qrbtool ") + qrb::kVersion + " (libqrb " + qrb::kVersion + ", libpng " +
                               png_get_libpng_ver(nullptr) + ", libtiff ";
    EXPECT_TRUE(run.out.starts_with(prefix)) << run.out;
    EXPECT_NE(run.out.find(", libqpdf "), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with(")\n")) << run.out;
}

} // namespace
} // namespace qrbtool::test
