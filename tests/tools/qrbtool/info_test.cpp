// qrbtool info, as text and as JSON, for QRB files and for files that are not.

#include "test_support.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>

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
                  "\"codedBytes\":4517,\"bitsPerPixel\":0.004294,"
                  "\"sha256\":\"8df8c2b42ab839d13971ba2c6df10640f94e5668a00717ec71e942da23271022\"}\n"
                  "{\"file\":\"" + file("hdr-magic-wrong.qrb") + "\",\"qrb\":false,\"error\":\"not a QRB file\","
                  "\"sha256\":\"560855f8a27f93e3d7fd0bae92952beebf05be3bdf4c6ea3eadd9705b029b1e2\"}\n"
                  "{\"file\":\"" + (folder / "gone.qrb").string() + "\",\"qrb\":false,\"error\":\"no such file\"}\n"
                  "{\"file\":\"" + file("trunc-hdr-03.qrb") +
                  "\",\"qrb\":false,\"error\":\"damaged page: 3 bytes, shorter than a QRB header\","
                  "\"sha256\":\"5dbba90a74bc3a38c9a7f1e7d778436ed4a633fbdc83d0ca4a1544af341878c6\"}\n");
    EXPECT_EQ(run.err, "qrbtool: " + (folder / "gone.qrb").string() + ": no such file\n");
}

struct NameCase {
    std::string name;  // the file's name in the folder, as bytes
    std::string json;  // what follows "{"file":"FOLDER/
};

TEST(QrbtoolInfo, JsonIsValidUtf8WhateverTheFileName)
{
    const NameCase cases[] = {
        {"a \"quoted\"\\name\t.qrb", "a \\\"quoted\\\"\\\\name\\t.qrb\",\"qrb\""},
        {"caf\xc3\xa9-\xe2\x82\xac.qrb", "caf\xc3\xa9-\xe2\x82\xac.qrb\",\"qrb\""},
        // Bytes that are not UTF-8 (a lone 0xFF, a cut sequence, an encoded surrogate) become
        // U+FFFD, and the exact name follows in hex.
        {"scan\xff.qrb", "scan\\ufffd.qrb\",\"fileHex\":\"$HEX7363616eff2e717262\",\"qrb\""},
        {"x\xc3.qrb", "x\\ufffd.qrb\",\"fileHex\":\"$HEX78c32e717262\",\"qrb\""},
        {"\xed\xa0\x80.qrb", "\\ufffd\\ufffd\\ufffd.qrb\",\"fileHex\":\"$HEXeda0802e717262\",\"qrb\""},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        std::filesystem::copy_file(file("syn-block-w100-h21-mw65535.qrb"), folder / c.name);
        const ToolRun run = runTool({"info", "--json", (folder / c.name).string()});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string folderHex;
        for (const unsigned char byte : folder.path().string() + "/") {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            folderHex += two;
        }
        std::string expected = c.json;
        if (const auto at = expected.find("$HEX"); at != std::string::npos) {
            expected.replace(at, 4, folderHex);
        }
        EXPECT_EQ(run.out.substr(0, run.out.find(",\"qrb\"") + 6), "{\"file\":\"" + folder.path().string() + "/" + expected)
            << c.json;
        EXPECT_TRUE(run.out.ends_with(
            ",\"sha256\":\"27785366aeb6c619632fa529ab3b29dcc191bd9f2dfa36d58ca44ea8b1990b8d\"}\n"))
            << run.out;
    }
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
        // A page cut in its header (an empty file too) is damaged, as convert and verify say.
        {{"trunc-hdr-00.qrb"}, 1},
        {{"page-rose-dither-mw0.qrb", "trunc-hdr-03.qrb"}, 1},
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
