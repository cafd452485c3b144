// qrbtool in pipes: "-" reads standard input and writes standard output.

#include "image_files.hpp"
#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

namespace qrbtool::test {
namespace {

using qrb::test::readFile;
using qrb::test::testdata;

std::string bytesOf(const std::filesystem::path& path)
{
    const auto bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> asBytes(const std::string& text) { return {text.begin(), text.end()}; }

const char* const kPage = "conformance/files/page-rose-dither-mw2-pol1-or1.qrb";

TEST(QrbtoolPipe, StandardInputToStandardOutputIsPbmByDefault)
{
    RunSettings settings;
    settings.input = bytesOf(testdata(kPage));
    const ToolRun run = runTool({"convert", "-", "-o", "-"}, settings);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readPbmFile(asBytes(run.out)), decodedBlack(readFile(testdata(kPage))));
}

TEST(QrbtoolPipe, StandardOutputInEachFormat)
{
    const qrb::Bitmap expected = decodedBlack(readFile(testdata(kPage)));
    ScratchFolder folder;
    for (const char* format : {"png", "tiff", "pbm"}) {
        const auto captured = folder / (std::string("out.") + format);
        RunSettings settings;
        settings.outputFile = captured;
        const ToolRun run = runTool({"convert", testdata(kPage).string(), "-o", "-", "--format", format}, settings);
        ASSERT_EQ(run.status, 0) << format << ": " << run.err;
        if (std::string(format) == "png") {
            EXPECT_EQ(readPngFile(readFile(captured)).black, expected);
        } else if (std::string(format) == "tiff") {
            EXPECT_EQ(readTiffFile(captured).values, expected) << "1 is black: MinIsWhite, the values as coded";
        } else {
            EXPECT_EQ(readPbmFile(readFile(captured)), expected);
        }
    }
}

TEST(QrbtoolPipe, InfoReadsStandardInput)
{
    RunSettings settings;
    settings.input = bytesOf(testdata(kPage));
    const ToolRun run = runTool({"info", "-"}, settings);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("standard input: QRB image, 560 x 368, orientation 1 (stored top-down), 1 is black", 0), 0u) << run.out;
}

TEST(QrbtoolPipe, EncodeFromStandardInputToStandardOutput)
{
    const qrb::Bitmap expected = decodedBlack(readFile(testdata(kPage)));
    const auto pbm = pbmOf(expected);
    RunSettings settings;
    settings.input.assign(pbm.begin(), pbm.end());
    const ToolRun run = runTool({"encode", "-", "-"}, settings);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decodedBlack(asBytes(run.out)), expected);
}

TEST(QrbtoolPipe, DamagedInputWritesNothingToStandardOutput)
{
    RunSettings settings;
    settings.input = bytesOf(testdata("conformance/files/trunc-page-rose-dither-mw0-5000.qrb"));
    const ToolRun run = runTool({"convert", "-", "-o", "-"}, settings);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("standard input: coded data end early: 97 of 368 rows recovered"), std::string::npos)
        << run.err;
}

// Inputs that never end: a device of zeros, and a pipe whose header claims a small page
// but whose data go on. Each command stops reading and says why; memory stays small.
TEST(QrbtoolPipe, EndlessInputsAreRefusedNotHeld)
{
    ScratchFolder folder;
    const auto header = folder / "header.qrb";
    const auto page = readFile(testdata(kPage));
    writeBytes(header, std::vector<std::uint8_t>(page.begin(), page.begin() + 24));
    const std::string endless = "(cat '" + header.string() + "'; cat /dev/zero) | exec \"$0\" \"$@\"";
    struct Case {
        std::vector<std::string> args;
        bool piped;  // the endless pipe on standard input, else /dev/zero named
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"info", "/dev/zero"}, false, 3, "/dev/zero: not a QRB file"},
        {{"verify", "/dev/zero"}, false, 3, "/dev/zero: not a QRB file"},
        {{"convert", "/dev/zero", "-o", (folder / "z.png").string()}, false, 3, "/dev/zero: not a QRB file"},
        {{"convert", "-", "-o", (folder / "p.png").string()}, true, 4,
         "standard input: more data than a page of its size holds"},
        {{"verify", "-"}, true, 4, "standard input: more data than a page of its size holds"},
    };
    for (const Case& c : cases) {
        RunSettings settings;
        if (c.piped) {
            settings.wrapper = {"sh", "-c", endless};
        }
        const ToolRun run = runTool(c.args, settings);
        EXPECT_EQ(run.status, c.status) << c.args.front() << ": " << run.err << run.out;
        EXPECT_NE((run.err + run.out).find(c.message), std::string::npos) << run.err << run.out;
        EXPECT_LT(run.peakKib, 64 * 1024) << c.args.front();
    }
}

} // namespace
} // namespace qrbtool::test
