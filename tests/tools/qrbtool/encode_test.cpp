// qrbtool encode: PNG, TIFF and PBM in (written here with libpng and libtiff), QRB out,
// checked by decoding with the library.

#include "image_files.hpp"
#include "test_support.hpp"
#include "tool_run.hpp"

#include "qrb/encode.hpp"
#include "qrb/info.hpp"

#include <gtest/gtest.h>
#include <cstdio>
#include <tiffio.h>

namespace qrbtool::test {
namespace {

using qrb::test::readFile;
using qrb::test::testdata;

// A dithered photograph and a text page, as independently made PBMs (1 = black).
qrb::Bitmap rose() { return readPbmFile(readFile(testdata("conformance/expected/page-rose-dither-mw0.pbm"))); }
qrb::Bitmap textPage() { return readPbmFile(readFile(testdata("conformance/expected/page-tasn1-01-mw0.pbm"))); }

struct Encoded {
    ToolRun run;
    std::vector<std::uint8_t> qrb;
};

Encoded encode(const std::filesystem::path& input, const ScratchFolder& folder, std::vector<std::string> options = {})
{
    const auto out = folder / "out.qrb";
    std::vector<std::string> args{"encode", input.string(), out.string()};
    args.insert(args.end(), options.begin(), options.end());
    Encoded result{runTool(args), {}};
    if (std::filesystem::exists(out)) {
        result.qrb = readFile(out);
    }
    return result;
}

struct InputCase {
    const char* name;
    std::function<void(const std::filesystem::path&, const qrb::Bitmap&)> write;  // the upright page
    const char* extension;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

const InputCase kInputs[] = {
    {"Pbm", [](const auto& path, const auto& black) { writeBytes(path, pbmOf(black)); }, ".pbm"},
    {"Png1Bit", [](const auto& path, const auto& black) { writeBytes(path, pngOfBilevel(black)); }, ".png"},
    {"Png8BitBlackAndWhite",
     [](const auto& path, const qrb::Bitmap& black) {
         std::vector<std::uint8_t> levels(std::size_t{black.width} * black.height);
         for (std::uint32_t y = 0; y < black.height; ++y) {
             for (std::uint32_t x = 0; x < black.width; ++x) {
                 levels[std::size_t{y} * black.width + x] = black.pixel(x, y) ? 0 : 255;
             }
         }
         writeBytes(path, pngOfGrey(black.width, black.height, levels));
     },
     ".png"},
    {"TiffMinIsWhiteTopLeft",
     [](const auto& path, const auto& black) { writeTiffBilevel(path, black, PHOTOMETRIC_MINISWHITE, ORIENTATION_TOPLEFT); },
     ".tif"},
    // Tagged bottom-left, the file stores the page's bottom row first.
    {"TiffMinIsBlackBottomLeft",
     [](const auto& path, const auto& black) {
         writeTiffBilevel(path, upsideDown(black), PHOTOMETRIC_MINISBLACK, ORIENTATION_BOTLEFT);
     },
     ".tif"},
    {"TiffWithoutOrientation",
     [](const auto& path, const auto& black) { writeTiffBilevel(path, black, PHOTOMETRIC_MINISWHITE, 0); }, ".tif"},
    // Eight bits a pixel go through libtiff's RGBA reader, which turns the page upright.
    {"TiffGreyBottomLeft",
     [](const auto& path, const qrb::Bitmap& black) {
         // Stored bottom-up: the file's first row is the page's last.
         std::vector<std::uint8_t> levels(std::size_t{black.width} * black.height);
         for (std::uint32_t y = 0; y < black.height; ++y) {
             for (std::uint32_t x = 0; x < black.width; ++x) {
                 levels[std::size_t{y} * black.width + x] = black.pixel(x, black.height - 1 - y) ? 0 : 255;
             }
         }
         writeTiffGrey(path, black.width, black.height, levels, ORIENTATION_BOTLEFT, COMPRESSION_NONE);
     },
     ".tif"},
};

class QrbtoolEncodeInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(QrbtoolEncodeInput, DecodesToTheInputImage)
{
    const InputCase& c = GetParam();
    ScratchFolder folder;
    for (const qrb::Bitmap& image : {rose(), textPage()}) {
        const auto input = folder / (std::string("in") + c.extension);
        c.write(input, image);
        const Encoded encoded = encode(input, folder);
        ASSERT_EQ(encoded.run.status, 0) << encoded.run.err;
        EXPECT_EQ(encoded.run.err, "");
        const auto info = qrb::describe(encoded.qrb);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->orientation, 1u) << "the library's default";
        EXPECT_TRUE(info->oneIsBlack);
        EXPECT_EQ(info->modeWord, qrb::EncodeOptions{}.modeWord) << "the library's default";
        EXPECT_EQ(decodedBlack(encoded.qrb, qrb::RowOrder::Upright), image);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, QrbtoolEncodeInput, ::testing::ValuesIn(kInputs),
                         [](const auto& param) { return std::string(param.param.name); });

struct OptionCase {
    std::vector<std::string> options;
    bool oneIsBlack;
    std::uint32_t orientation;
    std::uint16_t modeWord;
    bool narrowRuns;
};

TEST(QrbtoolEncode, OptionsReachTheHeaderAndThePixelsStayTheSame)
{
    const OptionCase cases[] = {
        {{"--mode-word", "2"}, true, 1, 2, true},
        {{"--polarity", "black-is-0", "--mode-word", "300"}, false, 1, 300, true},
        {{"--polarity", "1", "--orientation", "4", "--mode-word", "2"}, true, 4, 2, true},
        {{"--mode-word", "0"}, true, 1, 0, true},
        {{"--mode-word", "1", "--wide-runs"}, true, 1, 1, false},
        {{"--mode-word", "0x0100", "--polarity=0", "--orientation=1"}, false, 1, 256, true},
    };
    const qrb::Bitmap image = rose();
    ScratchFolder folder;
    const auto input = folder / "in.pbm";
    writeBytes(input, pbmOf(image));
    for (const auto& c : cases) {
        const Encoded encoded = encode(input, folder, c.options);
        ASSERT_EQ(encoded.run.status, 0) << encoded.run.err;
        const auto info = qrb::describe(encoded.qrb);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->oneIsBlack, c.oneIsBlack);
        EXPECT_EQ(info->orientation, c.orientation);
        EXPECT_EQ(info->modeWord, c.modeWord);
        EXPECT_EQ(info->narrowRuns, c.narrowRuns);
        EXPECT_EQ(decodedBlack(encoded.qrb, qrb::RowOrder::Upright), image);
    }
}

TEST(QrbtoolEncode, TheOrientationOptionChoosesTheCodeNotThePage)
{
    ScratchFolder folder;
    const qrb::Bitmap page = rose();
    for (const std::uint16_t tag : {std::uint16_t{ORIENTATION_TOPLEFT}, std::uint16_t{ORIENTATION_BOTLEFT}}) {
        const auto input = folder / "in.tif";
        writeTiffBilevel(input, tag == ORIENTATION_BOTLEFT ? upsideDown(page) : page, PHOTOMETRIC_MINISWHITE, tag);
        for (const char* code : {"1", "4"}) {
            const Encoded encoded = encode(input, folder, {"--orientation", code});
            ASSERT_EQ(encoded.run.status, 0) << encoded.run.err;
            EXPECT_EQ(qrb::describe(encoded.qrb)->orientation, code[0] == '1' ? 1u : 4u);
            EXPECT_EQ(decodedBlack(encoded.qrb, qrb::RowOrder::Upright), page) << "tag " << tag << ", code " << code;
        }
    }
}

TEST(QrbtoolEncode, MirroredAndTurnedTiffPagesAreRefused)
{
    ScratchFolder folder;
    for (const int tag : {2, 3, 5, 6, 7, 8}) {  // mirrored, turned or both
        const auto input = folder / "in.tif";
        writeTiffBilevel(input, textPage(), PHOTOMETRIC_MINISWHITE, static_cast<std::uint16_t>(tag));
        const Encoded encoded = encode(input, folder);
        EXPECT_EQ(encoded.run.status, 6) << tag;
        EXPECT_EQ(encoded.run.err, "qrbtool: " + input.string() + ": TIFF Orientation " + std::to_string(tag) +
                                       " (mirrored or turned) is not supported; only 1 (top-left) and 4 (bottom-left) "
                                       "are\n");
        EXPECT_TRUE(encoded.qrb.empty());
    }
}

struct ReaderCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int status;
    std::string message;  // the start of the message after the file name
};

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(QrbtoolEncode, ReaderFailuresGetTheDocumentedStatuses)
{
    std::vector<std::uint8_t> wide = bytesOf("P4\n70000 2\n");
    wide.resize(wide.size() + 2 * 8750);
    const ReaderCase cases[] = {
        {"wide.pbm", wide, 6, "70000 x 2 pixels is too large: a QRB image has sides of at most 65,535 pixels"},
        {"empty.pbm", bytesOf("P4\n0 5\n"), 6, "empty image (0 x 5 pixels), nothing to encode"},
        {"words.pbm", bytesOf("P4\nwide tall\n"), 1, "damaged PBM file: its header has no width and height"},
        // A header whose first directory lies past the end of the file.
        {"cut.tif", {'I', 'I', 42, 0, 0x10, 0, 0, 0, 0, 0}, 1,
         "damaged TIFF file: its first directory cannot be read (libtiff: "},
        {"cut.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H'}, 1,
         "damaged PNG file: its header cannot be read (libpng: "},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        const auto input = folder / c.name;
        writeBytes(input, c.bytes);
        const Encoded encoded = encode(input, folder);
        EXPECT_EQ(encoded.run.status, c.status) << c.name << ": " << encoded.run.err;
        EXPECT_TRUE(encoded.run.err.starts_with("qrbtool: " + input.string() + ": " + c.message)) << encoded.run.err;
        EXPECT_TRUE(encoded.qrb.empty()) << c.name;
    }
}

TEST(QrbtoolEncode, LossyReportsExactlyThePixelsThatDiffer)
{
    ScratchFolder folder;
    const qrb::Bitmap image = textPage();
    const auto input = folder / "in.pbm";
    writeBytes(input, pbmOf(image));
    const Encoded lossless = encode(input, folder);
    ASSERT_EQ(lossless.run.status, 0) << lossless.run.err;
    const Encoded lossy = encode(input, folder, {"--lossy"});
    ASSERT_EQ(lossy.run.status, 0) << lossy.run.err;
    const std::string prefix = "qrbtool: " + input.string() + ": lossy: ";
    ASSERT_TRUE(lossy.run.err.starts_with(prefix)) << lossy.run.err;
    unsigned long long differing = 0;
    double percent = 0;
    int end = 0;
    ASSERT_EQ(std::sscanf(lossy.run.err.c_str() + prefix.size(), "%llu of 8415000 pixels (%lf%%) differ from the input\n%n",
                          &differing, &percent, &end),
              2)
        << lossy.run.err;
    EXPECT_EQ(static_cast<std::size_t>(end), lossy.run.err.size() - prefix.size()) << lossy.run.err;
    EXPECT_EQ(differing, differingPixels(decodedBlack(lossy.qrb, qrb::RowOrder::Upright), image));
    EXPECT_NEAR(percent, 100.0 * double(differing) / 8415000.0, 0.001);
    EXPECT_LT(lossy.qrb.size(), lossless.qrb.size());
}

TEST(QrbtoolEncode, GreyInputIsRefusedUnlessAThresholdIsGiven)
{
    ScratchFolder folder;
    // A left-to-right ramp of all 256 levels, four rows.
    std::vector<std::uint8_t> levels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 256; ++x) {
            levels.push_back(static_cast<std::uint8_t>(x));
        }
    }
    const auto input = folder / "ramp.png";
    writeBytes(input, pngOfGrey(256, 4, levels));

    const Encoded refused = encode(input, folder);
    EXPECT_EQ(refused.run.status, 6);
    EXPECT_EQ(refused.run.err, "qrbtool: " + input.string() +
                                   ": not a bilevel image (it has grey or colour pixels); --threshold N makes levels "
                                   "below N black\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"ramp.png"});

    for (unsigned threshold : {0u, 1u, 128u, 256u}) {
        const Encoded encoded = encode(input, folder, {"--threshold", std::to_string(threshold)});
        ASSERT_EQ(encoded.run.status, 0) << encoded.run.err;
        const qrb::Bitmap black = decodedBlack(encoded.qrb, qrb::RowOrder::Upright);
        for (std::uint32_t x = 0; x < 256; ++x) {
            ASSERT_EQ(black.pixel(x, 3), x < threshold ? 1 : 0) << "level " << x << ", threshold " << threshold;
        }
    }
}

// A TIFF written by libtiff whose strip data are then overwritten with `garbage`.
void writeCorruptTiff(const std::filesystem::path& path, bool bilevel)
{
    const qrb::Bitmap image = rose();
    if (bilevel) {
        writeTiffBilevel(path, image, PHOTOMETRIC_MINISWHITE, ORIENTATION_TOPLEFT);
    } else {
        std::vector<std::uint8_t> levels(std::size_t{image.width} * image.height);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                levels[std::size_t{y} * image.width + x] = static_cast<std::uint8_t>((x + y) & 0xFF);
            }
        }
        writeTiffGrey(path, image.width, image.height, levels, ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE);
    }
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, 0);
    TIFFClose(tiff);
    auto file = readFile(path);
    for (std::uint64_t i = offset + bytes / 4; i < offset + bytes; ++i) {
        file[i] = static_cast<std::uint8_t>(i * 37);
    }
    writeBytes(path, file);
}

TEST(QrbtoolEncode, DamagedTiffDataAreNeverTakenForAnImage)
{
    ScratchFolder folder;
    const std::filesystem::path regressions = QRB_READER_REGRESSIONS;
    const auto bilevel = folder / "bilevel.tif";
    writeCorruptTiff(bilevel, true);
    const auto grey = folder / "grey.tif";
    writeCorruptTiff(grey, false);
    // Found by fuzzing: strips that the file does not hold, one of them claiming 258 Mpx,
    // and a compression scheme no codec decodes.
    for (const auto& input : {regressions / "tiff-seven-of-eight-strips-missing.tif",
                              regressions / "tiff-claims-258-megapixels.tif",
                              regressions / "tiff-3-gigabytes-to-refuse.tif", bilevel, grey}) {
        const auto out = folder / "out.qrb";
        const ToolRun run = runTool({"encode", input.string(), out.string(), "--threshold", "128"});
        EXPECT_EQ(run.status, 1) << input << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with("qrbtool: " + input.string() + ": damaged TIFF data: ")) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << input;
    }
}

TEST(QrbtoolEncode, StripsTooLargeToDecodeAreRefusedBeforeDecoding)
{
    // Found by fuzzing: 65,281 x 9 pixels of 10,753 samples each, one 6.3 GB strip.
    ScratchFolder folder;
    const std::filesystem::path input =
        std::filesystem::path(QRB_READER_REGRESSIONS) / "tiff-ten-thousand-samples-a-pixel.tif";
    const auto out = folder / "out.qrb";
    const ToolRun run = runTool({"encode", input.string(), out.string(), "--threshold", "128"});
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_NE(run.err.find("is too large to read"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(QrbtoolEncode, InputsThatAreNotImagesAreNamedAsSuch)
{
    ScratchFolder folder;
    const auto text = folder / "notes.txt";
    writeBytes(text, {'h', 'i', '\n'});
    const auto shortPbm = folder / "short.pbm";
    writeBytes(shortPbm, {'P', '4', '\n', '9', ' ', '9', '\n', 0});
    struct Case {
        std::filesystem::path input;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {text, 3, text.string() + ": not a PNG, TIFF or PBM image"},
        {testdata("conformance/files/page-rose-dither-mw0.qrb"), 3,
         testdata("conformance/files/page-rose-dither-mw0.qrb").string() +
             ": not a PNG, TIFF or PBM image (a QRB file: qrbtool convert turns it into one)"},
        {shortPbm, 1, shortPbm.string() + ": damaged PBM file: its pixel data end early"},
        {folder / "absent.png", 4, (folder / "absent.png").string() + ": no such file"},
    };
    for (const auto& c : cases) {
        const Encoded encoded = encode(c.input, folder);
        EXPECT_EQ(encoded.run.status, c.status) << c.message;
        EXPECT_EQ(encoded.run.err, "qrbtool: " + c.message + "\n");
        EXPECT_TRUE(encoded.qrb.empty());
    }
}

} // namespace
} // namespace qrbtool::test
