// What a migration must be able to trust, as only the program shows it: a link in the
// output folder, pages that would vanish from a folder run, an unreadable subfolder, a
// page that decodes but is suspect, and a bag checked with sha256sum.

#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qrbtool::test {
namespace {

namespace fs = std::filesystem;

std::string sample(const std::string& name) { return (fs::path(QRB_SAMPLES) / name).string(); }
std::string conformance(const std::string& name) { return qrb::test::testdata("conformance/files/" + name).string(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void requireStrace()
{
    ASSERT_EQ(std::system("strace -V >/dev/null 2>&1"), 0)
        << "strace is needed to make a folder unreadable to root (scripts/install-deps.sh test installs it)";
}

TEST(QrbtoolMigration, ALinkInTheOutputFolderIsRefusedAndTheRestConverted)
{
    ScratchFolder folder;
    fs::create_directories(folder / "out");
    fs::create_directories(folder / "outside");
    writeBytes(folder / "outside" / "v.txt", {'K', 'E', 'E', 'P', '\n'});
    fs::create_symlink("../outside/v.txt", folder / "out" / "tasn1-01-mw0.png");
    const ToolRun run = runTool({"convert", sample("tasn1-01-mw0.qrb"), sample("tasn1-02-mw1.qrb"), "--outdir",
                                 (folder / "out").string()});
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_TRUE(contains(run.err, (folder / "out" / "tasn1-01-mw0.png").string() + ": cannot write: is a link"))
        << run.err;
    EXPECT_EQ(readText(folder / "outside" / "v.txt"), "KEEP\n");
    EXPECT_TRUE(fs::is_symlink(folder / "out" / "tasn1-01-mw0.png"));
    EXPECT_TRUE(fs::is_regular_file(folder / "out" / "tasn1-02-mw1.png"));
}

TEST(QrbtoolMigration, NoPageVanishesFromAFolderRun)
{
    ScratchFolder folder;
    fs::create_directories(folder / "in" / "locked");
    fs::copy_file(sample("tasn1-01-mw0.qrb"), folder / "in" / "a.qrb");
    fs::copy_file(sample("tasn1-01-mw0.qrb"), folder / "in" / "locked" / "b.qrb");
    writeBytes(folder / "in" / "empty.qrb", {});
    std::vector<std::uint8_t> cut = qrb::test::readFile(sample("tasn1-01-mw0.qrb"));
    cut.resize(20);
    writeBytes(folder / "in" / "cut.bin", cut);
    writeBytes(folder / "in" / "notes.txt", {'h', 'i'});
    const std::string in = (folder / "in").string();
    const std::string out = (folder / "out").string();

    // Pages cut short are damaged pages; the other file is named with --verbose.
    const ToolRun pages = runTool({"convert", in, "--outdir", out, "--verbose"});
    EXPECT_EQ(pages.status, 1) << pages.err;
    EXPECT_TRUE(contains(pages.err, in + "/empty.qrb: damaged page: 0 bytes, shorter than a QRB header")) << pages.err;
    EXPECT_TRUE(contains(pages.err, in + "/cut.bin: damaged page: 20 bytes")) << pages.err;
    EXPECT_TRUE(contains(pages.err, "2 of 4 files failed, 1 in the folders skipped as not QRB:\n  " + in + "/notes.txt"))
        << pages.err;

    // A subfolder that cannot be read (to root too: strace refuses its opening) is named,
    // the rest is converted and the run fails at its end.
    requireStrace();
    fs::remove(folder / "in" / "empty.qrb");
    fs::remove(folder / "in" / "cut.bin");
    fs::remove_all(folder / "out");
    // LeakSanitizer cannot run under ptrace: the sanitizer build's qrbtool leaves it off here.
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":detect_leaks=0").c_str(), 1);
    RunSettings refused;
    refused.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", in + "/locked",
                       "-e", "trace=openat", "-e", "inject=openat:error=EACCES"};
    const ToolRun locked = runTool({"convert", in, "--outdir", out}, refused);
    EXPECT_EQ(locked.status, 4) << locked.err;
    EXPECT_TRUE(contains(locked.err, in + "/locked: cannot read the folder: permission denied")) << locked.err;
    EXPECT_TRUE(contains(locked.err, "1 folder could not be read")) << locked.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "out" / "a.png"));
}

TEST(QrbtoolMigration, ASuspectPageIsAWarningOrWithStrictStatus8)
{
    ScratchFolder folder;
    const std::string flipped = conformance("flip-syn-diag-w33-h7-mw0-base-192.qrb");
    const std::vector<std::string> args{"convert", flipped, sample("tasn1-01-mw0.qrb"), "--outdir",
                                        (folder / "out").string()};
    const ToolRun warned = runTool(args);
    EXPECT_EQ(warned.status, 0) << warned.err;
    EXPECT_TRUE(contains(warned.err, flipped + ": suspect: decoded whole, but 29 bytes of coded data were left unread"))
        << warned.err;
    EXPECT_TRUE(contains(warned.err, "2 files converted, 1 suspect")) << warned.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "out" / "flip-syn-diag-w33-h7-mw0-base-192.png"));

    std::vector<std::string> strict = args;
    strict.push_back("--strict");
    EXPECT_EQ(runTool(strict).status, 8);
    const ToolRun sound = runTool({"convert", sample("tasn1-01-mw0.qrb"), "-o", (folder / "a.png").string(), "--strict"});
    EXPECT_EQ(sound.status, 0) << sound.err;
}

TEST(QrbtoolMigration, VerifyReportsEachFileThatIsNotOkAndExitsByTheWorst)
{
    ScratchFolder folder;
    fs::create_directories(folder / "in" / "sub");
    fs::copy_file(sample("tasn1-01-mw0.qrb"), folder / "in" / "a.qrb");
    fs::copy_file(conformance("flip-syn-diag-w33-h7-mw0-base-192.qrb"), folder / "in" / "flip.qrb");
    writeBytes(folder / "in" / "notes.txt", {'h', 'i'});
    const std::string in = (folder / "in").string();

    struct Case {
        const char* what;
        std::vector<std::uint8_t> added;  // in/sub/b.qrb; none when empty
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"suspect at worst", {}, 8, "/flip.qrb: suspect: decoded whole, but 29 of 30 bytes"},
        {"damaged beats suspect", {'V', 'E', 'S'}, 1, "/sub/b.qrb: damaged page: 3 bytes, shorter than a QRB header"},
        {"a whole header damaged", std::vector<std::uint8_t>(40, 'V'), 1,
         "/sub/b.qrb: damaged page: its header is not a QRB header"},
    };
    for (const Case& c : cases) {
        if (!c.added.empty()) {
            writeBytes(folder / "in" / "sub" / "b.qrb", c.added);
        }
        const ToolRun run = runTool({"verify", in});
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.out;
        EXPECT_TRUE(contains(run.out, in + c.line)) << c.what << ": " << run.out;
        EXPECT_FALSE(contains(run.out, "/a.qrb")) << "an ok file has no line: " << run.out;
        EXPECT_TRUE(contains(run.out, in + "/notes.txt: not a QRB file")) << run.out;
    }
    const ToolRun json = runTool({"verify", "--json", (folder / "in" / "a.qrb").string()});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(contains(json.out, "\"status\":\"ok\",\"sha256\":\"")) << json.out;
    EXPECT_TRUE(contains(json.err, "verified 1 file: 1 ok")) << json.err;

    // info and bench take folders as convert walks them, and info says what verify says.
    const ToolRun info = runTool({"info", (folder / "in" / "sub").string()});
    EXPECT_EQ(info.status, 1) << info.out;
    EXPECT_TRUE(contains(info.out, "/sub/b.qrb: damaged page: its header is not a QRB header")) << info.out;
    const ToolRun bench = runTool({"bench", "--repeat", "1", in});
    EXPECT_TRUE(contains(bench.out, "/a.qrb: 2550 x 3300")) << bench.out;
}

TEST(QrbtoolMigration, ABagPassesSha256sumAndResumes)
{
    ScratchFolder folder;
    fs::create_directories(folder / "in" / "sub");
    fs::copy_file(sample("tasn1-01-mw0.qrb"), folder / "in" / "a.qrb");
    fs::copy_file(sample("tasn1-02-mw1.qrb"), folder / "in" / "sub" / "b.qrb");
    const std::string bag = (folder / "bag").string();
    const ToolRun first = runTool({"convert", (folder / "in" / "a.qrb").string(), "--outdir", bag, "--bag"});
    ASSERT_EQ(first.status, 0) << first.err;
    const ToolRun resumed =
        runTool({"convert", (folder / "in").string(), "--outdir", bag, "--bag", "--skip-existing", "-f", "png"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(contains(resumed.err, "1 skipped as already converted")) << resumed.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "bag" / "data" / "sub" / "b.png"));
    const auto checked = qrb::test::runCommand("cd '" + bag +
                                               "' && sha256sum -c manifest-sha256.txt tagmanifest-sha256.txt");
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(qrb::test::textLines(checked.out).size(), 2u + 5u) << checked.out;
    EXPECT_TRUE(contains(readText(folder / "bag" / "bag-info.txt"), "Payload-Oxum: ")) << readText(folder / "bag" / "bag-info.txt");
    // Sources by their path below the root given.
    EXPECT_TRUE(contains(readText(folder / "bag" / "qrb-sources.txt"), "\nsub/b.qrb\t")) << readText(folder / "bag" / "qrb-sources.txt");

    EXPECT_EQ(runTool({"convert", (folder / "in").string(), "-o", (folder / "x.pdf").string(), "--bag"}).status, 2);
}

} // namespace
} // namespace qrbtool::test
