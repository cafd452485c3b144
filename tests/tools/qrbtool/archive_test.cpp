// qrbtool over an archive: folders as inputs mirrored under --outdir, resuming with
// --skip-existing, never writing over an input, headers that claim more than a page,
// and what a killed run leaves behind.

#include "image_files.hpp"
#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace qrbtool::test {
namespace {

namespace fs = std::filesystem;
using qrb::test::readFile;
using qrb::test::testdata;

std::string file(const std::string& name) { return testdata("conformance/files/" + name).string(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every regular file below `root`, as paths relative to it, sorted.
std::vector<std::string> treeOf(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().lexically_relative(root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct SameFileCase {
    const char* name;
    // Makes the files in the folder and returns the arguments after "qrbtool".
    std::function<std::vector<std::string>(const ScratchFolder&)> setUp;
    std::string message;  // standard error; $F stands for the folder
    std::string standardInput = {};  // a file of the folder standard input is opened on
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

const SameFileCase kSameFileCases[] = {
    {"OutputNamedAsTheInput",
     [](const ScratchFolder& f) {
         return std::vector<std::string>{"convert", (f / "scan.qrb").string(), "-o", (f / "scan.qrb").string(), "-f",
                                         "png"};
     },
     "qrbtool convert: the output $F/scan.qrb is also an input; writing it would destroy the input, so nothing was "
     "written\n"},
    {"OutputALinkToTheInput",
     [](const ScratchFolder& f) {
         fs::create_symlink("scan.qrb", f / "link.png");
         return std::vector<std::string>{"convert", (f / "scan.qrb").string(), "-o", (f / "link.png").string()};
     },
     "qrbtool convert: the output $F/link.png is the same file as the input $F/scan.qrb; writing it would destroy "
     "the input, so nothing was written\n"},
    {"OutputAHardLinkByAnotherPath",
     [](const ScratchFolder& f) {
         fs::create_directory(f / "sub");
         fs::create_hard_link(f / "scan.qrb", f / "sub" / "scan.pbm");
         return std::vector<std::string>{"convert", (f / "scan.qrb").string(), "-o", (f / "sub/../sub/scan.pbm").string()};
     },
     "qrbtool convert: the output $F/sub/../sub/scan.pbm is the same file as the input $F/scan.qrb; writing it would "
     "destroy the input, so nothing was written\n"},
    {"OutdirGivesAnInputItsOwnName",
     [](const ScratchFolder& f) {
         fs::rename(f / "scan.qrb", f / "scan.png");
         fs::copy_file(file("page-rose-dither-mw1.qrb"), f / "other.qrb");
         return std::vector<std::string>{"convert", (f / "other.qrb").string(), (f / "scan.png").string(), "--outdir",
                                         f.path().string()};
     },
     "qrbtool convert: the output $F/scan.png is also an input; writing it would destroy the input, so nothing was "
     "written\n"},
    {"DocumentOverOneOfItsPages",
     [](const ScratchFolder& f) {
         fs::copy_file(file("page-rose-dither-mw1.qrb"), f / "other.qrb");
         return std::vector<std::string>{"convert", (f / "other.qrb").string(), (f / "scan.qrb").string(), "-o",
                                         (f / "scan.qrb").string(), "-f", "pdf"};
     },
     "qrbtool convert: the output $F/scan.qrb is also an input; writing it would destroy the input, so nothing was "
     "written\n"},
    {"StandardInputOpenedOnTheOutput",
     [](const ScratchFolder& f) {
         fs::rename(f / "scan.qrb", f / "scan.pbm");
         return std::vector<std::string>{"convert", "-", "-o", (f / "scan.pbm").string()};
     },
     "qrbtool convert: the output $F/scan.pbm is the same file as the input standard input; writing it would destroy "
     "the input, so nothing was written\n",
     "scan.pbm"},
    {"EncodeOfStandardInputOpenedOnTheOutput",
     [](const ScratchFolder& f) { return std::vector<std::string>{"encode", "-", (f / "scan.qrb").string()}; },
     "qrbtool encode: the output $F/scan.qrb is the same file as the input standard input; writing it would destroy "
     "the input, so nothing was written\n",
     "scan.qrb"},
    {"EncodeOverItsInput",
     [](const ScratchFolder& f) {
         return std::vector<std::string>{"encode", (f / "scan.qrb").string(), (f / "scan.qrb").string()};
     },
     "qrbtool encode: the output $F/scan.qrb is also an input; writing it would destroy the input, so nothing was "
     "written\n"},
};

class QrbtoolSameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(QrbtoolSameFile, IsRefusedBeforeAnythingIsWritten)
{
    const SameFileCase& c = GetParam();
    ScratchFolder folder;
    fs::copy_file(file("page-rose-dither-mw0.qrb"), folder / "scan.qrb");
    const auto args = c.setUp(folder);
    const auto before = treeOf(folder.path());
    RunSettings settings;
    if (!c.standardInput.empty()) {
        settings.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" < '" + (folder / c.standardInput).string() + "'"};
    }
    const ToolRun run = runTool(args, settings);
    EXPECT_EQ(run.status, 2);
    std::string expected = c.message;
    for (auto at = expected.find("$F"); at != std::string::npos; at = expected.find("$F")) {
        expected.replace(at, 2, folder.path().string());
    }
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(treeOf(folder.path()), before);
    for (const auto& name : before) {
        if (name != "other.qrb") {
            EXPECT_EQ(readFile(folder / name), readFile(file("page-rose-dither-mw0.qrb"))) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QrbtoolSameFile, ::testing::ValuesIn(kSameFileCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An archive: QRB files at several depths, one without an extension, and files that are
// not QRB (one beginning nearly as the magic does).
void makeArchive(const fs::path& root)
{
    fs::create_directories(root / "1998" / "march");
    fs::create_directories(root / "1999");
    fs::copy_file(file("page-rose-dither-mw0.qrb"), root / "cover.qrb");
    fs::copy_file(file("page-tasn1-01-mw1.qrb"), root / "1998" / "march" / "p1.qrb");
    fs::copy_file(file("syn-antidiag-w9-h8-mw2-pol1.qrb"), root / "1998" / "march" / "p2");
    fs::copy_file(file("page-rose-dither-mw2-pol1-or1.qrb"), root / "1999" / "p1.QRB");
    fs::copy_file(file("hdr-magic-wrong.qrb"), root / "1999" / "broken.bin");
    writeBytes(root / "1999" / "notes.txt", {'h', 'i', '\n'});
}

TEST(QrbtoolFolders, AFolderIsWalkedForQrbFilesAndItsTreeMirrored)
{
    ScratchFolder folder;
    makeArchive(folder / "scans");
    const ToolRun run = runTool({"convert", (folder / "scans").string(), "--outdir", (folder / "png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "qrbtool: 4 files converted, 2 in the folders skipped as not QRB\n");
    EXPECT_EQ(treeOf(folder / "png"),
              (std::vector<std::string>{".qrb-archive.lock", "1998/march/p1.png", "1998/march/p2.png", "1999/p1.png",
                                        "cover.png", "manifest.jsonl"}));
    EXPECT_EQ(readPngFile(readFile(folder / "png" / "1998/march/p2.png")).black,
              decodedBlack(readFile(file("syn-antidiag-w9-h8-mw2-pol1.qrb"))));

    // The output folder inside the input folder is not walked again.
    const ToolRun again = runTool({"convert", (folder / "scans").string(), "--outdir", (folder / "scans/png").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    const ToolRun third = runTool({"convert", (folder / "scans").string(), "--outdir", (folder / "scans/png").string()});
    EXPECT_EQ(third.err, "qrbtool: 4 files converted, 2 in the folders skipped as not QRB\n");
}

TEST(QrbtoolFolders, TwoInputsForOneOutputAreRefusedSayingHowToAvoidIt)
{
    ScratchFolder folder;
    makeArchive(folder / "a");
    makeArchive(folder / "b");
    const ToolRun run =
        runTool({"convert", (folder / "a").string(), (folder / "b").string(), "--outdir", (folder / "out").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, (folder / "a/1998/march/p1.qrb").string() + " and " +
                                      (folder / "b/1998/march/p1.qrb").string() + " would both be written to " +
                                      (folder / "out/1998/march/p1.png").string() +
                                      "; convert them in separate runs with different --outdir folders, or rename one"))
        << run.err;
    EXPECT_FALSE(fs::exists(folder / "out"));
}

TEST(QrbtoolFolders, OutdirThatIsAFileIsSaidToBeOne)
{
    ScratchFolder folder;
    writeBytes(folder / "out", {'x'});
    const ToolRun run = runTool({"convert", file("page-rose-dither-mw0.qrb"), "--outdir", (folder / "out").string()});
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.err, "qrbtool: " + (folder / "out").string() + ": cannot write: is a file; --outdir needs a folder\n");
}

struct SkipCase {
    const char* format;
    const char* extension;
};

TEST(QrbtoolFolders, SkipExistingLeavesWholeOutputsAndRewritesTheRest)
{
    const SkipCase cases[] = {{"png", ".png"}, {"tiff", ".tif"}, {"pbm", ".pbm"}};
    // One time for every run: a TIFF says when it was made.
    RunSettings epoch;
    epoch.wrapper = {"env", "SOURCE_DATE_EPOCH=1700000000"};
    for (const auto& c : cases) {
        ScratchFolder folder;
        makeArchive(folder / "scans");
        const auto out = folder / "out";
        const std::vector<std::string> args{"convert", (folder / "scans").string(), "--outdir", out.string(),
                                            "-f",      c.format,                    "--skip-existing"};
        const ToolRun first = runTool(args, epoch);
        ASSERT_EQ(first.status, 0) << first.err;
        // A run killed elsewhere, another tool, a different page: outputs that are not whole.
        const auto cut = out / (std::string("cover") + c.extension);
        const auto whole = readFile(cut);
        writeBytes(cut, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
        const auto other = out / "1999" / (std::string("p1") + c.extension);
        fs::copy_file(out / "1998/march" / (std::string("p2") + c.extension), other,
                      fs::copy_options::overwrite_existing);
        const auto kept = out / "1998/march" / (std::string("p1") + c.extension);
        const auto keptTime = fs::last_write_time(kept);

        const ToolRun second = runTool(args, epoch);
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.err, "qrbtool: 2 files converted, 2 skipped as already converted, 2 in the folders skipped "
                              "as not QRB\n")
            << c.format;
        EXPECT_EQ(fs::last_write_time(kept), keptTime) << c.format;
        EXPECT_EQ(readFile(cut), whole) << c.format;
        const auto fresh = folder / (std::string("fresh") + c.extension);
        ASSERT_EQ(runTool({"convert", (folder / "scans/1999/p1.QRB").string(), "-o", fresh.string()}, epoch).status, 0);
        EXPECT_EQ(readFile(other), readFile(fresh)) << c.format;
    }
}

// 185 bytes whose header claims `width` x `height` pixels; decoding fails after a few rows.
void writeClaim(const fs::path& path, std::uint16_t width, std::uint16_t height, std::uint8_t seed)
{
    std::vector<std::uint8_t> coded(161);
    for (std::size_t i = 0; i < coded.size(); ++i) {
        coded[i] = static_cast<std::uint8_t>((i * 151 + seed * 17) ^ (i >> 2));
    }
    writeBytes(path, qrb::test::qrbFile(width, height, 0x00, 0, coded));
}

struct LimitCase {
    std::vector<std::string> args;  // $BOMB and $PAGE stand for the files
    int status;
    std::string message;  // a part of standard error
};

TEST(QrbtoolLimits, PagesClaimingMorePixelsThanAllowedAreRefusedBeforeDecoding)
{
    ScratchFolder folder;
    const auto bomb = folder / "bomb.qrb";
    writeClaim(bomb, 65535, 65535, 1);
    const std::string page = file("page-rose-dither-mw0.qrb");
    const LimitCase cases[] = {
        {{"convert", "$BOMB", "-o", "$OUT"}, 6, "65535 x 65535 pixels is more than --max-pixels allows"},
        {{"convert", "$BOMB", "--outdir", "$DIR", "--keep-partial"}, 6, "(4294836225 > 1073741824)"},
        {{"bench", "$BOMB"}, 6, "65535 x 65535 pixels is more than --max-pixels allows"},
        {{"convert", "$PAGE", "$BOMB", "-o", "$PDF"}, 6, "65535 x 65535 pixels is more than --max-pixels allows"},
        {{"convert", "$PAGE", "-o", "$OUT", "--max-pixels", "206079"}, 6, "(206080 > 206079); nothing decoded"},
        {{"bench", "--repeat", "1", "--max-pixels", "1000", "$PAGE"}, 6, "(206080 > 1000)"},
        {{"convert", "$PAGE", "-o", "$OUT", "--max-pixels", "206080"}, 0, ""},
        // No limit: the bomb is decoded, and found damaged.
        {{"convert", "$BOMB", "-o", "$OUT", "--max-pixels", "0"}, 1, "invalid coded data"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const auto& arg : c.args) {
            args.push_back(arg == "$BOMB"  ? bomb.string()
                           : arg == "$PAGE" ? page
                           : arg == "$OUT"  ? (folder / "out.pbm").string()
                           : arg == "$PDF"  ? (folder / "document.pdf").string()
                           : arg == "$DIR"  ? (folder / "out").string()
                                            : arg);
        }
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        if (c.status == 6) {
            EXPECT_LT(run.peakKib, 64 * 1024) << "refused before the pixels were allocated";
        }
    }
}

TEST(QrbtoolLimits, ABatchStartsAFileOnlyWhenItsClaimFitsTheBudget)
{
    // The sanitizers' quarantine would hold freed pages and hide what is held at once.
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":quarantine_size_mb=0").c_str(), 1);
    ScratchFolder folder;
    std::vector<std::string> args{"convert", "--outdir", (folder / "out").string(), "-j", "4", "--keep-partial"};
    for (std::uint8_t i = 0; i < 4; ++i) {
        const auto path = folder / ("claim-" + std::to_string(i) + ".qrb");
        writeClaim(path, 16384, 16384, i);
        args.push_back(path.string());
    }
    // Each claims its 32 MiB bitmap and the writer's copy: 64 MiB.
    const long claimKib = 64 * 1024;
    auto withBudget = [&](const char* budget) {
        auto all = args;
        all.insert(all.end(), {"--memory-budget", budget});
        const ToolRun run = runTool(all);
        EXPECT_EQ(run.status, 1) << run.err;  // damaged, all of them, and written
        return run.peakKib;
    };
    const long oneAtATime = withBudget("64M");
    const long allAtOnce = withBudget("1G");
    // What the program holds before any page (its libraries, Tesseract's among them) is
    // not the budget's.
    const long program = runTool({"--version"}).peakKib;
    EXPECT_LT(oneAtATime - program, claimKib * 3 / 2) << "one claim at a time, beside " << program << " KiB";
    EXPECT_GT(allAtOnce, claimKib * 2) << "four at once; else this test shows nothing";
}

// Sends qrbtool (through strace) `signal` at the first call of `syscall` while it writes
// one output.
ToolRun signalledAt(const std::string& syscall, const std::string& signal, const std::vector<std::string>& args)
{
    return runTool(args, killedAt(syscall, 1, signal));
}

struct KillCase {
    const char* syscall;
    const char* signal;
    bool replacing;   // the output exists before
    bool leavesPart;  // SIGKILL between the part file's link and its rename
    bool written;     // the signal waits until the new output has its name
};

TEST(QrbtoolKilled, OnlySigkillLeavesAPartFileAndTheNextRunWritingThereRemovesIt)
{
    ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0)
        << "strace is needed to kill qrbtool at a chosen system call (scripts/install-deps.sh test installs it)";
    const KillCase cases[] = {
        {"renameat", "SIGKILL", true, true, false},   {"linkat", "SIGKILL", true, false, false},
        {"linkat", "SIGKILL", false, false, false}, {"fsync", "SIGKILL", true, false, false},
        {"write", "SIGKILL", true, false, false},    {"renameat", "SIGTERM", true, false, true},
        {"renameat", "SIGINT", true, false, true},    {"linkat", "SIGHUP", true, false, true},
        {"fsync", "SIGTERM", true, false, false},
    };
    const std::string page = file("page-tasn1-01-mw2.qrb");
    for (const auto& c : cases) {
        ScratchFolder folder;
        const auto out = folder / "page.pbm";
        const std::vector<std::uint8_t> old{'o', 'l', 'd'};
        if (c.replacing) {
            writeBytes(out, old);
        }
        const ToolRun killed = signalledAt(c.syscall, c.signal, {"convert", page, "-o", out.string()});
        EXPECT_NE(killed.status, 0) << c.syscall << " " << c.signal;
        std::vector<std::string> expected = c.replacing ? std::vector<std::string>{"page.pbm"} : std::vector<std::string>{};
        std::vector<std::string> left = folder.entries();
        if (c.leavesPart) {
            ASSERT_EQ(left.size(), 2u) << c.syscall << ": the kill should have left the part file";
            EXPECT_TRUE(left[0].starts_with(".page.pbm.qrbtool-") && left[0].ends_with(".part")) << left[0];
            left.erase(left.begin());
        }
        EXPECT_EQ(left, expected) << c.syscall << " " << c.signal;
        if (c.written) {
            EXPECT_EQ(readPbmFile(readFile(out)), decodedBlack(readFile(page))) << c.syscall << " " << c.signal;
        } else if (c.replacing) {
            EXPECT_EQ(readFile(out), old) << c.syscall << " " << c.signal << ": the old output stays whole";
        }

        // Part files that are not stale, or not qrbtool's, stay.
        const std::string living = ".x.pbm.qrbtool-" + std::to_string(::getpid()) + "-12.part";
        writeBytes(folder / living, {1});
        writeBytes(folder / ".y.pbm.123456.part", {1});
        const ToolRun next = runTool({"convert", file("page-rose-dither-mw0.qrb"), "-o", (folder / "next.pbm").string()});
        ASSERT_EQ(next.status, 0) << next.err;
        expected.insert(expected.begin(), {living, ".y.pbm.123456.part", "next.pbm"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.entries(), expected) << c.syscall;
    }
}

} // namespace
} // namespace qrbtool::test
