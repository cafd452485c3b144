// --keep-partial: a damaged file still fails, but the rows recovered are written, and the
// rows never recovered are white.

#include "image_files.hpp"
#include "test_support.hpp"
#include "tool_run.hpp"

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <gtest/gtest.h>

namespace qrbtool::test {
namespace {

using qrb::test::readFile;
using qrb::test::testdata;

struct PartialCase {
    const char* file;
    const char* format;
    std::uint32_t rowsRecovered;  // as the message gives them
};

void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.file << " as " << c.format; }

const PartialCase kCases[] = {
    {"trunc-page-rose-dither-mw0-5000.qrb", "png", 97},
    {"trunc-page-rose-dither-mw0-9542.qrb", "tiff", 182},
    {"trunc-page-rose-dither-mw0-600.qrb", "pbm", 11},
    {"flip-page-rose-dither-mw0-76432.qrb", "png", 182},
};

class QrbtoolKeepPartial : public ::testing::TestWithParam<PartialCase> {};

qrb::Bitmap readBack(const std::filesystem::path& path, const std::string& format)
{
    if (format == "png") {
        return readPngFile(readFile(path)).black;
    }
    if (format == "tiff") {
        // The rose pages have 0 black: MinIsBlack, the values as coded.
        return inverted(readTiffFile(path).values);
    }
    return readPbmFile(readFile(path));
}

TEST_P(QrbtoolKeepPartial, WritesTheRecoveredRowsAndStillFails)
{
    const PartialCase& c = GetParam();
    const auto input = testdata(std::string("conformance/files/") + c.file);
    ScratchFolder folder;
    const auto out = folder / (std::string("partial.") + c.format);
    const ToolRun run = runTool({"convert", input.string(), "-o", out.string(), "--keep-partial"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::to_string(c.rowsRecovered) + " of 368 rows recovered"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; the recovered rows written to " + out.string() + "\n"), std::string::npos) << run.err;

    const auto qrbFile = readFile(input);
    qrb::Bitmap decoded;
    const qrb::DecodeResult result = qrb::decode(qrbFile, decoded, {.order = qrb::RowOrder::Coded});
    ASSERT_FALSE(result.complete());
    const qrb::Bitmap written = readBack(out, c.format);
    EXPECT_EQ(written, decodedBlack(qrbFile));
    // The page is upright: a coded row stands where the orientation code puts it.
    const qrb::FileInfo info = *qrb::describe(qrbFile);
    for (std::uint32_t coded = result.rowsDelivered; coded < written.height; ++coded) {
        const std::uint32_t y = info.uprightRow(coded);
        for (std::uint32_t x = 0; x < written.width; ++x) {
            ASSERT_EQ(written.pixel(x, y), 0) << "coded row " << coded << " was never delivered and must be white";
        }
    }
    // Something of the image did arrive: the first coded row is not all white.
    bool inked = false;
    for (std::uint32_t x = 0; x < written.width; ++x) {
        inked = inked || written.pixel(x, info.uprightRow(0)) == 1;
    }
    EXPECT_TRUE(inked);
}

INSTANTIATE_TEST_SUITE_P(Damaged, QrbtoolKeepPartial, ::testing::ValuesIn(kCases));

TEST(QrbtoolKeepPartialBatch, DamagedFilesAreWrittenAndCountedAsFailed)
{
    ScratchFolder folder;
    const ToolRun run = runTool({"convert", testdata("conformance/files/page-rose-dither-mw0.qrb").string(),
                                 testdata("conformance/files/trunc-page-rose-dither-mw0-600.qrb").string(), "--outdir",
                                 folder.path().string(), "--keep-partial", "-f", "pbm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with("qrbtool: 1 of 2 files failed\n")) << run.err;
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{".qrb-archive.lock", "manifest.jsonl", "page-rose-dither-mw0.pbm",
                                                          "trunc-page-rose-dither-mw0-600.pbm"}));
}

} // namespace
} // namespace qrbtool::test
