// qrbtool info, as text and as JSON, for QRB files and for files that are not.

#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

namespace qrbtool::test {
namespace {

using qrb::test::testdata;

std::string file(const std::string& name) { return testdata("conformance/files/" + name).string(); }

TEST(QrbtoolInfo, DescribesEveryHeaderField)
{
    const ToolRun run = runTool({"info", file("page-rose-dither-mw2.qrb"), file("page-rose-dither-mw2-pol1-or1.qrb"),
                                 file("syn-block-w100-h21-mw65535.qrb"), file("hdr-flags-40.qrb")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              file("page-rose-dither-mw2.qrb") +
                  ": QRB image, 560 x 368, orientation 4 (stored bottom-up), 0 is black, ModeWord 2 (synthesis flags), narrow run "
                  "chunks, 19259 coded bytes, 0.7476 bits per pixel\n" +
                  file("page-rose-dither-mw2-pol1-or1.qrb") +
                  ": QRB image, 560 x 368, orientation 1 (stored top-down), 1 is black, ModeWord 2 (synthesis flags), narrow run "
                  "chunks, 19183 coded bytes, 0.7447 bits per pixel\n" +
                  file("syn-block-w100-h21-mw65535.qrb") +
                  ": QRB image, 100 x 21, orientation 4 (stored bottom-up), 0 is black, ModeWord 65535 (synthesis flags), narrow run "
                  "chunks, 22 coded bytes, 0.0838 bits per pixel\n" +
                  file("hdr-flags-40.qrb") +
                  ": QRB image, 65 x 9, orientation 4 (stored bottom-up), 0 is black, ModeWord 2 (synthesis flags), wide run "
                  "chunks, 161 coded bytes, 2.2017 bits per pixel\n");
}

TEST(QrbtoolInfo, JsonHasOneObjectPerFileAndSaysWhatIsNotQrb)
{
    ScratchFolder folder;
    const ToolRun run = runTool({"info", "--json", file("page-tasn1-01-mw1.qrb"), file("hdr-magic-wrong.qrb"),
                                 (folder / "gone.qrb").string(), file("trunc-hdr-03.qrb")});
    EXPECT_EQ(run.status, 3) << "the first failure, a file that is not QRB";
    EXPECT_EQ(run.out,
              std::string("{\"file\":\"") + file("page-tasn1-01-mw1.qrb") + "\"" +
                  ",\"qrb\":true,\"width\":2550,\"height\":3300,\"orientation\":4,\"polarity\":\"black-is-0\","
                  "\"modeWord\":1,\"synthesisFlags\":false,\"runChunks\":\"narrow\",\"fileBytes\":4541,"
                  "\"codedBytes\":4517,\"bitsPerPixel\":0.004294}\n"
                  "{\"file\":\"" + file("hdr-magic-wrong.qrb") + "\",\"qrb\":false,\"error\":\"not a QRB file\"}\n"
                  "{\"file\":\"" + (folder / "gone.qrb").string() + "\",\"qrb\":false,\"error\":\"no such file\"}\n"
                  "{\"file\":\"" + file("trunc-hdr-03.qrb") +
                  "\",\"qrb\":false,\"error\":\"not a QRB file (3 bytes, shorter than a QRB header)\"}\n");
    EXPECT_EQ(run.err, "qrbtool: " + (folder / "gone.qrb").string() + ": no such file\n");
}

TEST(QrbtoolInfo, JsonEscapesFileNames)
{
    ScratchFolder folder;
    const auto odd = folder / "a \"quoted\"\\name\t.qrb";
    std::filesystem::copy_file(file("syn-block-w100-h21-mw65535.qrb"), odd);
    const ToolRun run = runTool({"info", "--json", odd.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find(",\"qrb\"")),
              "{\"file\":\"" + folder.path().string() + "/a \\\"quoted\\\"\\\\name\\t.qrb\"");
}

struct StatusCase {
    std::vector<std::string> files;
    int status;
};

TEST(QrbtoolInfo, ExitStatusSaysWhetherEveryFileIsQrb)
{
    const StatusCase cases[] = {
        {{"page-rose-dither-mw0.qrb", "hdr-flags-ff.qrb"}, 0},
        {{"page-rose-dither-mw0.qrb", "hdr-magic-lowercase.qrb"}, 3},
        {{"hdr-byte20-0.qrb"}, 3},
        {{"trunc-hdr-00.qrb"}, 3},
        {{"no-such-file.qrb", "hdr-byte20-0.qrb"}, 4},
        // A damaged QRB file is still a QRB file; info reads only the header.
        {{"trunc-page-rose-dither-mw0-600.qrb"}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"info"};
        for (const auto& name : c.files) {
            args.push_back(file(name));
        }
        EXPECT_EQ(runTool(args).status, c.status) << c.files[0];
    }
}

} // namespace
} // namespace qrbtool::test
