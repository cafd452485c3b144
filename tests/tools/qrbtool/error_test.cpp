// Every failure qrbtool convert reports: its exit status, its one-line message, and that no
// output (not even a temporary one) is left behind.

#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace qrbtool::test {
namespace {

namespace fs = std::filesystem;
using qrb::test::testdata;

std::string file(const std::string& name) { return testdata("conformance/files/" + name).string(); }

struct ErrorCase {
    const char* name;
    // Makes the input and the output path in the folder; returns {input, output}.
    std::function<std::pair<std::string, std::string>(const ScratchFolder&)> setUp;
    int status;
    std::string message;  // the whole of standard error after "qrbtool: "; $IN and $OUT stand for the paths
    RunSettings settings = {};
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

std::pair<std::string, std::string> inputAndPbm(const ScratchFolder& folder, const std::string& input)
{
    return {input, (folder / "out.pbm").string()};
}

RunSettings unprivileged()
{
    RunSettings settings;
    settings.unprivileged = true;
    return settings;
}

RunSettings fileSizeLimit(long bytes)
{
    RunSettings settings;
    settings.fileSizeLimit = bytes;
    return settings;
}

const ErrorCase kCases[] = {
    {"MissingInput", [](const ScratchFolder& f) { return inputAndPbm(f, (f / "gone.qrb").string()); }, 4,
     "$IN: no such file"},
    {"UnreadableInput",
     [](const ScratchFolder& f) {
         fs::copy_file(file("page-rose-dither-mw0.qrb"), f / "locked.qrb");
         fs::permissions(f / "locked.qrb", fs::perms::none);
         return inputAndPbm(f, (f / "locked.qrb").string());
     },
     4, "$IN: cannot read: permission denied", unprivileged()},
    {"InputIsAFolderWithoutQrbFiles",
     [](const ScratchFolder& f) {
         fs::create_directory(f / "folder.qrb");
         return inputAndPbm(f, (f / "folder.qrb").string());
     },
     3, "$IN: no QRB file in the folder or below it (0 other files)"},
    {"NotQrb", [](const ScratchFolder& f) { return inputAndPbm(f, file("hdr-magic-wrong.qrb")); }, 3,
     "$IN: not a QRB file"},
    // A page cut short is a damaged page, never another kind of file.
    {"ShorterThanAHeader", [](const ScratchFolder& f) { return inputAndPbm(f, file("trunc-hdr-10.qrb")); }, 1,
     "$IN: damaged page: 10 bytes, shorter than a QRB header"},
    {"Truncated", [](const ScratchFolder& f) { return inputAndPbm(f, file("trunc-page-rose-dither-mw0-5000.qrb")); },
     1,
     "$IN: coded data end early: 97 of 368 rows recovered, the last perhaps in part; nothing written "
     "(--keep-partial keeps them)"},
    {"InvalidData", [](const ScratchFolder& f) { return inputAndPbm(f, file("flip-page-rose-dither-mw0-192.qrb")); }, 1,
     "$IN: invalid coded data: 37 of 368 rows recovered; nothing written (--keep-partial keeps them)"},
    {"EmptyImage", [](const ScratchFolder& f) { return inputAndPbm(f, file("hdr-height0.qrb")); }, 6,
     "$IN: empty image (65 x 0 pixels), nothing to convert"},
    {"NoCodedData", [](const ScratchFolder& f) { return inputAndPbm(f, file("trunc-hdronly-mw0.qrb")); }, 1,
     "$IN: no coded data: the file ends after its header; nothing written (--keep-partial keeps them)"},
    {"ClaimsMorePixelsThanAllowed",
     [](const ScratchFolder& f) {
         // 185 bytes claiming 65,535 x 65,535 pixels: refused before a row is allocated.
         writeBytes(f / "bomb.qrb", qrb::test::qrbFile(65535, 65535, 0x00, 0, std::vector<std::uint8_t>(161, 0x5A)));
         return inputAndPbm(f, (f / "bomb.qrb").string());
     },
     6, "$IN: 65535 x 65535 pixels is more than --max-pixels allows (4294836225 > 1073741824); nothing decoded"},
    {"OutputFolderMissing",
     [](const ScratchFolder& f) {
         return std::pair{file("page-rose-dither-mw0.qrb"), (f / "nowhere" / "out.pbm").string()};
     },
     5, "$OUT: cannot write: no such folder: $FOLDER/nowhere"},
    {"OutputFolderReadOnly",
     [](const ScratchFolder& f) {
         // The input too must be where the user nobody can read it.
         fs::copy_file(file("page-rose-dither-mw0.qrb"), f / "page.qrb");
         fs::create_directory(f / "sealed");
         fs::permissions(f / "sealed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
         return std::pair{(f / "page.qrb").string(), (f / "sealed" / "out.pbm").string()};
     },
     5, "$OUT: cannot write: permission denied", unprivileged()},
    {"OutputIsAFolder",
     [](const ScratchFolder& f) {
         fs::create_directory(f / "out.pbm");
         return std::pair{file("page-rose-dither-mw0.qrb"), (f / "out.pbm").string()};
     },
     5, "$OUT: cannot write: is a folder (--outdir $OUT writes into it)"},
    {"DiskFull", [](const ScratchFolder&) { return std::pair{file("page-tasn1-01-mw0.qrb"), std::string("/dev/full")}; },
     5, "$OUT: cannot write: disk full"},
    {"WriteFailsHalfway",
     [](const ScratchFolder& f) { return std::pair{file("page-tasn1-01-mw0.qrb"), (f / "out.pbm").string()}; }, 5,
     "$OUT: cannot write: file too large", fileSizeLimit(4096)},
};

class QrbtoolError : public ::testing::TestWithParam<ErrorCase> {};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_P(QrbtoolError, OneLineAStatusAndNoOutputLeftBehind)
{
    const ErrorCase& c = GetParam();
    ASSERT_TRUE(fs::exists("/dev/full")) << "the full-disk case needs /dev/full";
    ScratchFolder folder;
    const auto [input, output] = c.setUp(folder);
    const auto before = folder.entries();
    const ToolRun run = runTool({"convert", input, "-o", output, "--format", "pbm"}, c.settings);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string message = replaced(c.message, "$IN", input);
    message = replaced(message, "$OUT", output);
    message = replaced(message, "$FOLDER", folder.path().string());
    EXPECT_EQ(run.err, "qrbtool: " + message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.entries(), before) << "nothing new beside the output";
    for (const auto& entry : fs::recursive_directory_iterator(folder.path(), fs::directory_options::skip_permission_denied)) {
        EXPECT_TRUE(entry.is_directory() || entry.path().string() == input) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QrbtoolError, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(QrbtoolErrorStandardOutput, DiskFullOnStandardOutput)
{
    RunSettings settings;
    settings.outputFile = "/dev/full";
    const ToolRun run = runTool({"convert", file("page-tasn1-01-mw0.qrb"), "-o", "-"}, settings);
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.err, "qrbtool: standard output: cannot write: disk full\n");
}

struct UsageCase {
    std::vector<std::string> args;
    std::string message;  // the first line of standard error
};

TEST(QrbtoolUsage, WrongCommandLinesExitWithTwoAndSayWhy)
{
    const std::string page = file("page-rose-dither-mw0.qrb");
    const UsageCase cases[] = {
        {{"convert", page}, "qrbtool convert: give either -o OUT (one input) or --outdir DIR"},
        {{"convert", page, "-o", "a.png", "--outdir", "d"}, "qrbtool convert: give either -o OUT (one input) or --outdir DIR"},
        {{"convert", page, page, "-o", "a.png"}, "qrbtool convert: PNG holds one page: -o takes one input; use --outdir DIR for 2, or a PDF or TIFF output for one document"},
        {{"convert", page, page, page, "-o", "a.out", "-f", "pbm"}, "qrbtool convert: PBM holds one page: -o takes one input; use --outdir DIR for 3, or a PDF or TIFF output for one document"},
        {{"convert", page, "-o", "a.pdf", "--dpi", "0"}, "qrbtool convert: --dpi: '0' is not a resolution from 1 to 100000 dots per inch"},
        {{"convert", "-o", "a.png"}, "qrbtool convert: no input given"},
        {{"convert", page, "-o", "a.gif"}, "qrbtool convert: cannot tell the format from a.gif: give --format png, tiff, pbm or pdf"},
        {{"convert", page, "-o", "a.png", "--format", "gif"}, "qrbtool convert: --format: 'gif' is not a format (png, tiff, pbm or pdf)"},
        {{"convert", page, "--outdir", "d", "-j", "0"}, "qrbtool convert: --jobs: '0' is not a number of jobs from 1 to 1024"},
        {{"convert", page, "--outdir", "d", "-j", "2x"}, "qrbtool convert: --jobs: '2x' is not a number of jobs from 1 to 1024"},
        {{"convert", page, "--outdir"}, "qrbtool convert: --outdir needs a value"},
        {{"convert", page, "--outdir", "d", "--fast"}, "qrbtool convert: unknown option --fast"},
        {{"convert", page, "-o", "w.png", "-f", "tiff"},
         "qrbtool convert: --format TIFF contradicts the name w.png (PNG); name the output .tif or leave --format out"},
        {{"convert", page, "-o", "w.TIFF", "--format=pbm"},
         "qrbtool convert: --format PBM contradicts the name w.TIFF (TIFF); name the output .pbm or leave --format out"},
        {{"convert", page, "-o", "x.png", "-o", "y.png"}, "qrbtool convert: --output is given twice; give it once"},
        {{"convert", page, "--outdir", "d", "-f", "png", "--format", "tiff"},
         "qrbtool convert: --format is given twice; give it once"},
        {{"convert", page, "--outdir", "d", "--outdir", "e"}, "qrbtool convert: --outdir is given twice; give it once"},
        {{"convert", page, "--outdir", "d", "-j", "2", "-j4"}, "qrbtool convert: --jobs is given twice; give it once"},
        {{"convert", page, "--outdir", "d", "--max-pixels", "many"},
         "qrbtool convert: --max-pixels: 'many' is not a number of pixels (0 for no limit)"},
        {{"convert", page, "--outdir", "d", "--memory-budget", "2T"},
         "qrbtool convert: --memory-budget: '2T' is not a size in bytes, such as 4G or 512M"},
        {{"convert", page, "--outdir", "d", "--keep-partial=yes"}, "qrbtool convert: --keep-partial takes no value"},
        {{"convert", "-", "--outdir", "d"}, "qrbtool convert: standard input has no name to use in --outdir; convert it with -o OUT"},
        {{"info"}, "qrbtool info: no file given"},
        {{"info", "--xml", page}, "qrbtool info: unknown option --xml"},
        {{"bench", "--repeat", "0", page}, "qrbtool bench: --repeat: '0' is not a number of runs from 1 to 1,000,000"},
        {{"bench"}, "qrbtool bench: no file given"},
        {{"bench", "--repeat", "1", "--repeat", "2", page}, "qrbtool bench: --repeat is given twice; give it once"},
        {{"encode", "in.png"}, "qrbtool encode: give one input image and one output QRB file"},
        {{"encode", "in.png", "out.qrb", "--mode-word", "65536"}, "qrbtool encode: --mode-word: '65536' is not a ModeWord from 0 to 65535"},
        {{"encode", "in.png", "out.qrb", "--polarity", "white"}, "qrbtool encode: --polarity: 'white' is not a polarity (black-is-1 or black-is-0)"},
        {{"encode", "in.png", "out.qrb", "--orientation", "2"}, "qrbtool encode: --orientation: '2' is not an orientation code (1 or 4)"},
        {{"encode", "in.png", "out.qrb", "--orientation", "1", "--orientation", "4"},
         "qrbtool encode: --orientation is given twice; give it once"},
        {{"encode", "in.png", "out.qrb", "--threshold", "300"}, "qrbtool encode: --threshold: '300' is not a threshold from 0 to 256"},
        {{"encode", "in.png", "out.qrb", "--lossy", "--mode-word", "1"}, "qrbtool encode: --lossy needs synthesis flags: a --mode-word other than 0 and 1"},
        {{"frobnicate"}, "qrbtool: no command 'frobnicate' (qrbtool --help lists them)"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        RunSettings settings;
        settings.workingDirectory = folder.path();
        const ToolRun run = runTool(c.args, settings);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{}) << c.message;
    }
}

} // namespace
} // namespace qrbtool::test
