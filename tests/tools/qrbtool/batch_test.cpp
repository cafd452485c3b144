// qrbtool convert over many files: --outdir, -j, one bad file among good ones, the progress
// bar and the summary.

#include "image_files.hpp"
#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qrbtool::test {
namespace {

using qrb::test::readFile;
using qrb::test::testdata;

std::string file(const std::string& name) { return testdata("conformance/files/" + name).string(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(QrbtoolBatch, BadFilesDoNotStopTheGoodOnesAndTheSummaryCountsThem)
{
    ScratchFolder folder;
    const auto outdir = folder / "out";
    const ToolRun run = runTool({"convert", file("page-rose-dither-mw2.qrb"), file("trunc-page-rose-dither-mw0-600.qrb"),
                                 file("page-tasn1-01-mw2.qrb"), file("hdr-magic-wrong.qrb"),
                                 (folder / "missing.qrb").string(), file("syn-antidiag-w9-h8-mw2-pol1.qrb"),
                                 "--outdir", outdir.string(), "-j", "3"});
    EXPECT_EQ(run.status, 1) << "the first bad file, the truncated one, decides";
    EXPECT_TRUE(contains(run.err, "trunc-page-rose-dither-mw0-600.qrb: coded data end early: 11 of 368 rows recovered"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "hdr-magic-wrong.qrb: not a QRB file")) << run.err;
    EXPECT_TRUE(contains(run.err, "missing.qrb: no such file")) << run.err;
    EXPECT_TRUE(run.err.ends_with("qrbtool: 3 of 6 files failed\n")) << run.err;
    EXPECT_FALSE(contains(run.err, "\r")) << "no progress bar when standard error is not a terminal";

    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(outdir)) {
        if (entry.path().extension() == ".png") {
            written.push_back(entry.path().filename().string());
        }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"page-rose-dither-mw2.png", "page-tasn1-01-mw2.png",
                                                 "syn-antidiag-w9-h8-mw2-pol1.png"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(outdir / "manifest.jsonl")) << "the record a rerun resumes by";
    for (const auto& name : written) {
        const std::string stem = name.substr(0, name.size() - 4);
        EXPECT_EQ(readPngFile(readFile(outdir / name)).black, decodedBlack(readFile(file(stem + ".qrb")))) << name;
    }
}

struct StatusCase {
    std::vector<std::string> files;
    int status;
};

TEST(QrbtoolBatch, TheFirstFailedFileInCommandLineOrderGivesTheStatus)
{
    const StatusCase cases[] = {
        {{"page-rose-dither-mw0.qrb", "nowhere.qrb", "hdr-magic-wrong.qrb"}, 4},
        {{"page-rose-dither-mw0.qrb", "hdr-magic-wrong.qrb", "nowhere.qrb"}, 3},
        {{"hdr-height0.qrb", "trunc-page-rose-dither-mw0-600.qrb"}, 6},
        {{"page-rose-dither-mw0.qrb", "page-rose-dither-mw1.qrb"}, 0},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        std::vector<std::string> args{"convert", "--outdir", folder.path().string(), "-j", "4", "-f", "pbm"};
        for (const auto& name : c.files) {
            args.push_back(file(name));
        }
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << c.files[0] << " ...: " << run.err;
    }
}

// A run's messages come in the inputs' order however its threads finish: small failing
// files among large good ones, on many threads, give the same lines as one thread.
TEST(QrbtoolBatch, MessagesComeInTheInputsOrderWhateverTheThreads)
{
    ScratchFolder folder;
    std::vector<std::string> args{"convert", "--outdir", (folder / "out").string(), "-f", "pbm"};
    for (int i = 0; i < 24; ++i) {
        const auto link = folder / ("page-" + std::to_string(i) + ".qrb");
        std::filesystem::create_symlink(file(i % 3 == 0 ? "page-tasn1-01-mw2.qrb" : "trunc-page-rose-dither-mw0-600.qrb"),
                                        link);
        args.push_back(link.string());
        args.push_back((folder / ("missing-" + std::to_string(i) + ".qrb")).string());
    }
    std::vector<std::string> one = args;
    one.insert(one.end(), {"-j", "1"});
    std::vector<std::string> many = args;
    many.insert(many.end(), {"-j", "8"});
    const ToolRun first = runTool(one);
    ASSERT_EQ(first.status, 4) << first.err;
    // The record is rewritten, not resumed: the outputs of one run are each converted again.
    std::filesystem::remove_all(folder / "out");
    EXPECT_EQ(runTool(many).err, first.err);
}

// Folders with no QRB file are refused by every command that reads them, and a document
// made of folders names, with -v, the files it skipped.
TEST(QrbtoolBatch, EmptyFoldersAreRefusedAndSkippedFilesNamed)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "in");
    writeBytes(folder / "in" / "notes.txt", {'h', 'i'});
    const std::string in = (folder / "in").string();
    for (const char* command : {"info", "verify", "bench"}) {
        const ToolRun run = runTool({command, in});
        EXPECT_EQ(run.status, 3) << command;
        EXPECT_NE((run.err + run.out).find(in + ": no QRB file in the folder or below it (1 other files)"),
                  std::string::npos) << command << ": " << run.err << run.out;
    }
    std::filesystem::copy_file(file("page-rose-dither-mw0.qrb"), folder / "in" / "page.qrb");
    const ToolRun document = runTool({"convert", in, "-o", (folder / "doc.pdf").string(), "-v"});
    EXPECT_EQ(document.status, 0) << document.err;
    EXPECT_NE(document.err.find("1 in the folders skipped as not QRB:\n  " + in + "/notes.txt"), std::string::npos)
        << document.err;
}

TEST(QrbtoolBatch, OneThreadAndManyGiveTheSameFiles)
{
    ScratchFolder folder;
    const std::vector<std::string> inputs{file("page-rose-dither-mw0.qrb"), file("page-rose-dither-mw1.qrb"),
                                          file("page-tasn1-01-mw0.qrb"), file("syn-antidiag-w1-h4-mw0.qrb")};
    // One time for both runs: a TIFF says when it was made.
    RunSettings epoch;
    epoch.wrapper = {"env", "SOURCE_DATE_EPOCH=1700000000"};
    for (const char* jobs : {"1", "8"}) {
        std::vector<std::string> args{"convert", "--outdir", (folder / jobs).string(), "-j", jobs, "--format", "tiff"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ToolRun run = runTool(args, epoch);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "qrbtool: 4 files converted\n");
    }
    for (const char* name : {"page-rose-dither-mw0.tif", "page-rose-dither-mw1.tif", "page-tasn1-01-mw0.tif",
                             "syn-antidiag-w1-h4-mw0.tif"}) {
        EXPECT_EQ(readFile(folder / "1" / name), readFile(folder / "8" / name)) << name;
    }
}

TEST(QrbtoolBatch, ProgressBarOnATerminalForManyFilesOnly)
{
    ScratchFolder folder;
    RunSettings settings;
    settings.terminal = true;
    const ToolRun many = runTool({"convert", file("page-rose-dither-mw0.qrb"), file("page-rose-dither-mw1.qrb"),
                                  file("page-rose-dither-mw2.qrb"), "--outdir", folder.path().string()},
                                 settings);
    ASSERT_EQ(many.status, 0) << many.out;
    EXPECT_TRUE(contains(many.out, "\r[")) << many.out;
    EXPECT_TRUE(contains(many.out, "] 3/3 files")) << many.out;
    EXPECT_TRUE(contains(many.out, "3 files converted")) << many.out;

    const ToolRun one =
        runTool({"convert", file("page-rose-dither-mw0.qrb"), "-o", (folder / "one.png").string()}, settings);
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(one.out, "");
}

TEST(QrbtoolBatch, TwoInputsWithOneOutputNameAreRefusedBeforeAnythingIsWritten)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "a");
    std::filesystem::copy_file(file("page-rose-dither-mw0.qrb"), folder / "a" / "page.qrb");
    std::filesystem::copy_file(file("page-rose-dither-mw1.qrb"), folder / "page.qrb");
    const ToolRun run = runTool({"convert", (folder / "a" / "page.qrb").string(), (folder / "page.qrb").string(),
                                 "--outdir", (folder / "out").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "would both be written to")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(QrbtoolBatch, AKilledBatchLeavesOnlyWholeFiles)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "in");
    std::vector<std::string> args{"convert", "--outdir", (folder / "out").string(), "-j", "2", "-f", "pbm"};
    for (int i = 0; i < 400; ++i) {
        const auto link = folder / "in" / ("page-" + std::to_string(i) + ".qrb");
        std::filesystem::create_symlink(file("page-tasn1-01-mw2.qrb"), link);
        args.push_back(link.string());
    }
    ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0)
        << "strace is needed to kill qrbtool at a chosen system call (scripts/install-deps.sh test installs it)";
    // Killed as a thread's third output is about to get its name: each of the two threads
    // has named two at most, the outputs being written then have no name, whatever the
    // machine's speed.
    const ToolRun run = runTool(args, killedAt("linkat", 3));
    ASSERT_EQ(run.status, -1) << "the batch should have been killed: " << run.err;
    const qrb::Bitmap expected = decodedBlack(readFile(file("page-tasn1-01-mw2.qrb")));
    std::size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
        const std::string name = entry.path().filename().string();
        if (name == "manifest.jsonl" || name == ".qrb-archive.lock") {
            continue;  // the run's record and lock
        }
        ASSERT_FALSE(name.starts_with(".")) << "a temporary file was left behind: " << name;
        EXPECT_EQ(readPbmFile(readFile(entry.path())), expected) << name;
        ++written;
    }
    EXPECT_GE(written, 2u);
    EXPECT_LE(written, 4u);
}

TEST(QrbtoolBatch, OutdirIsMadeWhenMissing)
{
    ScratchFolder folder;
    const auto outdir = folder / "deep" / "er";
    const ToolRun run = runTool({"convert", file("page-rose-dither-mw0.qrb"), "--outdir", outdir.string(), "-f", "pbm"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPbmFile(readFile(outdir / "page-rose-dither-mw0.pbm")), decodedBlack(readFile(file("page-rose-dither-mw0.qrb"))));
}

} // namespace
} // namespace qrbtool::test
