// qrbtool convert on whole files: every format against the library's own decode, read back
// with libpng and libtiff.

#include "image_files.hpp"
#include "test_support.hpp"
#include "tool_run.hpp"

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

namespace qrbtool::test {
namespace {

using qrb::test::readFile;
using qrb::test::testdata;

struct Sample {
    const char* file;  // under testdata/, or samples/ when it starts so
};

std::filesystem::path pathOf(const Sample& sample)
{
    const std::string file = sample.file;
    if (file.starts_with("samples/")) {
        return std::filesystem::path(QRB_SAMPLES) / file.substr(8);
    }
    return testdata(file);
}

void PrintTo(const Sample& sample, std::ostream* os) { *os << sample.file; }

// Both polarities, both orientation codes, widths that end inside a byte, a large page.
const Sample kSamples[] = {
    {"samples/tasn1-01-mw0.qrb"},
    {"samples/tasn1-02-mw1.qrb"},
    {"samples/tasn1-03-mw2.qrb"},
    {"samples/rose-dither-mw0-black0.qrb"},
    {"conformance/files/page-rose-dither-mw2.qrb"},
    {"conformance/files/page-rose-dither-mw2-pol1-or1.qrb"},
    {"conformance/files/page-tasn1-01-mw1.qrb"},
    {"conformance/files/syn-antidiag-w1-h4-mw0.qrb"},
    {"conformance/files/syn-antidiag-w9-h8-mw2-pol1.qrb"},
    {"conformance/files/syn-antidiag-w2-h5-mw1-or1.qrb"},
};

class QrbtoolConvertSample : public ::testing::TestWithParam<Sample> {
protected:
    std::vector<std::uint8_t> qrb = readFile(pathOf(GetParam()));
    qrb::FileInfo info = *qrb::describe(qrb);
    qrb::Bitmap expected = decodedBlack(qrb);
    ScratchFolder folder;

    std::filesystem::path convert(const std::string& name)
    {
        const auto out = folder / name;
        const ToolRun run = runTool({"convert", pathOf(GetParam()).string(), "-o", out.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return out;
    }
};

TEST_P(QrbtoolConvertSample, PngIsOneBitGreyWithThePixelsOfTheDecode)
{
    const PngFile png = readPngFile(readFile(convert("page.png")));
    EXPECT_EQ(png.bitDepth, 1);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(png.black, expected);
}

TEST_P(QrbtoolConvertSample, TiffIsGroup4UprightWithTheCodedValuesAndPhotometric)
{
    const TiffFile tiff = readTiffFile(convert("page.tif"));
    EXPECT_EQ(tiff.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(tiff.bitsPerSample, 1);
    EXPECT_EQ(tiff.pages, 1);
    EXPECT_EQ(tiff.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(tiff.photometric, info.oneIsBlack ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    qrb::Bitmap values;
    qrb::decode(qrb, values);
    EXPECT_EQ(tiff.values, values);
}

TEST_P(QrbtoolConvertSample, CodedOrderKeepsTheRowsAndTheOrientationCode)
{
    const auto tif = folder / "page.tif";
    const auto pbm = folder / "page.pbm";
    for (const auto& out : {tif, pbm}) {
        const ToolRun run = runTool({"convert", pathOf(GetParam()).string(), "-o", out.string(), "--coded-order"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const TiffFile tiff = readTiffFile(tif);
    EXPECT_EQ(tiff.orientation, info.orientation == 1 ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT);
    qrb::Bitmap coded;
    qrb::decode(qrb, coded, {.order = qrb::RowOrder::Coded});
    EXPECT_EQ(tiff.values, coded);
    EXPECT_EQ(readPbmFile(readFile(pbm)), decodedBlack(qrb, qrb::RowOrder::Coded));
}

TEST_P(QrbtoolConvertSample, PbmIsP4WithOneBlack)
{
    EXPECT_EQ(readPbmFile(readFile(convert("page.pbm"))), expected);
}

TEST_P(QrbtoolConvertSample, FormatOptionOverridesTheExtension)
{
    const auto out = folder / "page.out";
    const ToolRun run = runTool({"convert", pathOf(GetParam()).string(), "-o", out.string(), "--format", "png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPngFile(readFile(out)).black, expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, QrbtoolConvertSample, ::testing::ValuesIn(kSamples));

TEST(QrbtoolConvert, PngOfEachSampleShowsThePageItWasMadeFrom)
{
    ScratchFolder folder;
    for (const char* name : {"tasn1-01-mw0", "tasn1-02-mw1", "tasn1-03-mw2", "rose-dither-mw0-black0"}) {
        const std::filesystem::path samples = QRB_SAMPLES;
        const auto out = folder / (std::string(name) + ".png");
        const ToolRun run = runTool({"convert", (samples / (std::string(name) + ".qrb")).string(), "-o", out.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const PngFile expected = readPngFile(readFile(samples / (std::string(name) + ".png")));
        ASSERT_EQ(expected.bitDepth, 1) << name;
        EXPECT_EQ(readPngFile(readFile(out)).black, expected.black) << name;
    }
}

// The expected images hold the rows in coded order, as a host gets them.
TEST(QrbtoolConvert, PbmInCodedOrderMatchesTheIndependentlyMadeImages)
{
    ScratchFolder folder;
    for (const char* name : {"page-rose-dither-mw0", "page-tasn1-01-mw2", "page-rose-dither-mw2-pol1-or1"}) {
        const auto out = folder / (std::string(name) + ".pbm");
        const ToolRun run = runTool({"convert", testdata("conformance/files/" + std::string(name) + ".qrb").string(),
                                     "-o", out.string(), "--coded-order"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(out), readFile(testdata("conformance/expected/" + std::string(name) + ".pbm"))) << name;
    }
}

TEST(QrbtoolConvert, ReplacesAnExistingOutputAndKeepsItsPermissions)
{
    ScratchFolder folder;
    const auto out = folder / "page.pbm";
    writeBytes(out, {'o', 'l', 'd'});
    std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ToolRun run =
        runTool({"convert", testdata("conformance/files/page-rose-dither-mw2.qrb").string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPbmFile(readFile(out)), decodedBlack(readFile(testdata("conformance/files/page-rose-dither-mw2.qrb"))));
    EXPECT_EQ(std::filesystem::status(out).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"page.pbm"});
}

} // namespace
} // namespace qrbtool::test
