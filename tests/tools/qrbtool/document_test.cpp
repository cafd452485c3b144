// qrbtool convert to PDF and to multi-page TIFF, and the orientation rule across every
// format, checked with readers that are not qrbtool's: qpdf, poppler's pdfimages,
// pdfinfo and pdftoppm, MuPDF, Ghostscript, libtiff's tiffinfo and netpbm's tifftopnm.

#include "image_files.hpp"
#include "test_support.hpp"
#include "pdf_file_structure.hpp"
#include "tool_run.hpp"

#include "qrb/info.hpp"
#include "qrb/version.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qrbtool::test {
namespace {

using qrb::test::keepsPdfFileStructure;
using qrb::test::readFile;
using qrb::test::testdata;

using Shell = qrb::test::CommandRun;

std::string quoted(const std::filesystem::path& path)
{
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

// Standard output and error together.
Shell shell(const std::string& command) { return qrb::test::runCommand(command + " 2>&1"); }

// The readers are part of the test setup: their absence fails the test, naming the package.
void requireProgram(const std::string& program, const std::string& package)
{
    ASSERT_EQ(shell("command -v " + program).status, 0)
        << program << " is missing: install " << package << " (bash scripts/install-deps.sh test)";
}

void requireReaders()
{
    requireProgram("qpdf", "qpdf");
    requireProgram("pdfimages", "poppler-utils");
    requireProgram("pdfinfo", "poppler-utils");
    requireProgram("tiffinfo", "libtiff-tools");
    requireProgram("tifftopnm", "netpbm");
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// Consecutive P4 images, as tifftopnm writes the pages of a TIFF.
std::vector<qrb::Bitmap> pbmImages(const std::vector<std::uint8_t>& bytes)
{
    std::vector<qrb::Bitmap> images;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto* text = reinterpret_cast<const char*>(bytes.data() + at);
        std::istringstream header(std::string(text, std::min<std::size_t>(bytes.size() - at, 64)));
        std::string magic;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        header >> magic >> width >> height;
        const std::size_t headerBytes = static_cast<std::size_t>(header.tellg()) + 1;
        const std::size_t length = headerBytes + (std::size_t{width} + 7) / 8 * height;
        if (magic != "P4" || at + length > bytes.size()) {
            throw std::runtime_error("not a P4 image at byte " + std::to_string(at));
        }
        images.push_back(readPbmFile({bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + length)}));
        at += length;
    }
    return images;
}

// Both polarities, both orientation codes, a width that ends inside a byte, a full page.
const char* const kPages[] = {
    "samples/tasn1-01-mw0.qrb",
    "samples/rose-dither-mw0-black0.qrb",
    "conformance/files/page-rose-dither-mw2-pol1-or1.qrb",
    "conformance/files/syn-antidiag-w9-h8-mw2-pol1.qrb",
};

std::filesystem::path pagePath(const std::string& page)
{
    if (page.starts_with("samples/")) {
        return std::filesystem::path(QRB_SAMPLES) / page.substr(8);
    }
    return testdata(page);
}

class QrbtoolDocument : public ::testing::Test {
protected:
    void SetUp() override { requireReaders(); }

    std::vector<std::string> convertArgs(const std::filesystem::path& out, std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> args{"convert"};
        for (const char* page : kPages) {
            args.push_back(pagePath(page).string());
        }
        args.insert(args.end(), {"-o", out.string()});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    static qrb::Bitmap expected(std::size_t page) { return decodedBlack(readFile(pagePath(kPages[page]))); }

    ScratchFolder folder;
};

TEST_F(QrbtoolDocument, PdfHasAnImagePerPageGivingTheUprightPixels)
{
    const auto pdf = folder / "doc.pdf";
    const ToolRun run = runTool(convertArgs(pdf, {"--dpi", "200", "--title", "Ledger, 1931"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "qrbtool: " + pdf.string() + ": 4 pages written\n");
    const auto g4 = folder / "g4.pdf";
    ASSERT_EQ(runTool(convertArgs(g4, {"--dpi", "200", "--pdf-pages", "g4"})).status, 0);

    // JBIG2 by default, G4 when asked; poppler's decoders give back every pixel of both.
    for (const auto& [file, coding] : {std::pair{pdf, "jbig2"}, std::pair{g4, "ccitt"}}) {
        SCOPED_TRACE(coding);
        const Shell check = shell("qpdf --check " + quoted(file));
        EXPECT_TRUE(keepsPdfFileStructure(file));
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;

        // page num type width height color comp bpc enc ...
        const auto list = linesOf(shell("pdfimages -list " + quoted(file)).out);
        ASSERT_EQ(list.size(), 2 + std::size(kPages)) << shell("pdfimages -list " + quoted(file)).out;
        for (std::size_t i = 0; i < std::size(kPages); ++i) {
            std::istringstream row(list[2 + i]);
            std::size_t page = 0, num = 0, width = 0, height = 0, components = 0, bits = 0;
            std::string type, colour, encoding;
            row >> page >> num >> type >> width >> height >> colour >> components >> bits >> encoding;
            const qrb::Bitmap image = expected(i);
            EXPECT_EQ(page, i + 1);
            EXPECT_EQ(type, "image");
            EXPECT_EQ(width, image.width) << kPages[i];
            EXPECT_EQ(height, image.height) << kPages[i];
            EXPECT_EQ(bits, 1u);
            EXPECT_EQ(encoding, coding) << kPages[i];
        }

        const auto stem = folder / (std::string("image-") + coding);
        const Shell extracted = shell("pdfimages " + quoted(file) + " " + quoted(stem));
        ASSERT_EQ(extracted.status, 0) << extracted.out;
        for (std::size_t i = 0; i < std::size(kPages); ++i) {
            const auto image = stem.string() + "-00" + std::to_string(i) + ".pbm";
            EXPECT_EQ(readPbmFile(readFile(image)), expected(i)) << kPages[i];
        }
    }

    const Shell info = shell("pdfinfo -f 1 -l 4 " + quoted(pdf));
    EXPECT_NE(info.out.find("Title:           Ledger, 1931\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(std::string("Producer:        qrbtool ") + qrb::kVersion + "\n"), std::string::npos);
    EXPECT_NE(info.out.find("CreationDate:"), std::string::npos) << info.out;
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        const std::string label = "Page    " + std::to_string(i + 1) + " size:";
        const auto at = info.out.find(label);
        ASSERT_NE(at, std::string::npos) << info.out;
        std::istringstream size(info.out.substr(at + label.size()));
        double width = 0, height = 0;
        std::string by;
        size >> width >> by >> height;
        const qrb::Bitmap image = expected(i);
        EXPECT_NEAR(width, image.width * 72.0 / 200, 0.01) << kPages[i];
        EXPECT_NEAR(height, image.height * 72.0 / 200, 0.01) << kPages[i];
    }
}

// The JBIG2 pages drawn by readers whose decoders are not jbig2dec's library call here:
// MuPDF and Ghostscript at the page's own resolution give every pixel; poppler, which
// smooths images as it draws them, draws the JBIG2 page exactly as it draws the G4 one.
TEST_F(QrbtoolDocument, JbigPagesDrawAsTheirPixelsInMupdfGhostscriptAndPoppler)
{
    requireProgram("mutool", "mupdf-tools");
    requireProgram("gs", "ghostscript");
    requireProgram("pdftoppm", "poppler-utils");
    requireProgram("pnmtopnm", "netpbm");
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        SCOPED_TRACE(kPages[i]);
        const auto pdf = folder / "page.pdf";
        const auto g4 = folder / "g4.pdf";
        ASSERT_EQ(runTool({"convert", pagePath(kPages[i]).string(), "-o", pdf.string()}).status, 0);
        ASSERT_EQ(runTool({"convert", pagePath(kPages[i]).string(), "-o", g4.string(), "--pdf-pages", "g4"}).status, 0);
        const auto mupdf = folder / "mupdf.pbm";
        const auto ghostscript = folder / "gs.pbm";
        ASSERT_EQ(shell("mutool draw -q -r 300 -c mono -o " + quoted(mupdf) + " " + quoted(pdf)).status, 0);
        // pnmtopnm drops the comment Ghostscript writes into the header.
        ASSERT_EQ(shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile=- " + quoted(pdf) +
                        " | pnmtopnm > " + quoted(ghostscript)).status, 0);
        EXPECT_EQ(readPbmFile(readFile(mupdf)), expected(i));
        EXPECT_EQ(readPbmFile(readFile(ghostscript)), expected(i));
        const std::string draw = "pdftoppm -r 300 -gray -aa no -aaVector no ";
        ASSERT_EQ(shell(draw + quoted(pdf) + " " + quoted(folder / "jbig2") + " && " + draw + quoted(g4) + " " +
                        quoted(folder / "g4")).status, 0);
        EXPECT_EQ(readFile(folder / "jbig2-1.pgm"), readFile(folder / "g4-1.pgm"));
    }
}

TEST_F(QrbtoolDocument, OnePagePdfIsSizedAt300DpiWithoutDpi)
{
    const auto pdf = folder / "page.pdf";
    const ToolRun run = runTool({"convert", pagePath(kPages[0]).string(), "-o", pdf.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(shell("qpdf --check " + quoted(pdf)).status, 0);
    EXPECT_TRUE(keepsPdfFileStructure(pdf));
    const Shell info = shell("pdfinfo " + quoted(pdf));
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page size:       612 x 792 pts"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("Title:"), std::string::npos) << info.out;
}

TEST_F(QrbtoolDocument, OutdirWritesAPdfPerInput)
{
    const auto outdir = folder / "pdfs";
    const ToolRun run = runTool({"convert", pagePath(kPages[0]).string(), pagePath(kPages[1]).string(), "--outdir",
                                 outdir.string(), "-f", "pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"tasn1-01-mw0.pdf", "rose-dither-mw0-black0.pdf"}) {
        EXPECT_EQ(shell("qpdf --check " + quoted(outdir / name)).status, 0) << name;
        EXPECT_TRUE(keepsPdfFileStructure(outdir / name)) << name;
        EXPECT_NE(shell("pdfinfo " + quoted(outdir / name)).out.find("Pages:           1\n"), std::string::npos);
    }
}

// Standard input is read once, though every other page is read twice.
TEST_F(QrbtoolDocument, StandardInputIsAPageLikeAnyOther)
{
    const auto tif = folder / "doc.tif";
    RunSettings settings;
    const auto first = readFile(pagePath(kPages[1]));
    settings.input.assign(first.begin(), first.end());
    const ToolRun run = runTool({"convert", pagePath(kPages[0]).string(), "-", "-o", tif.string()}, settings);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto pnm = folder / "pages.pbm";
    ASSERT_EQ(shell("(tifftopnm " + quoted(tif) + " > " + quoted(pnm) + ")").status, 0);
    const std::vector<qrb::Bitmap> pages = pbmImages(readFile(pnm));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], expected(0));
    EXPECT_EQ(pages[1], expected(1));
}

TEST_F(QrbtoolDocument, MultiPageTiffHasAG4DirectoryPerPage)
{
    const auto tif = folder / "doc.tif";
    const ToolRun run = runTool(convertArgs(tif, {"--dpi", "150"}));
    ASSERT_EQ(run.status, 0) << run.err;

    const Shell info = shell("tiffinfo " + quoted(tif));
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(countOf(info.out, "TIFF Directory at"), std::size(kPages)) << info.out;
    EXPECT_EQ(countOf(info.out, "Compression Scheme: CCITT Group 4"), std::size(kPages));
    EXPECT_EQ(countOf(info.out, "Orientation: row 0 top, col 0 lhs"), std::size(kPages));
    EXPECT_EQ(countOf(info.out, "Resolution: 150, 150 pixels/inch"), std::size(kPages));
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        EXPECT_NE(info.out.find("Page Number: " + std::to_string(i) + "-" + std::to_string(std::size(kPages))),
                  std::string::npos)
            << info.out;
    }
    // The polarity is the photometric's: min-is-black for the one page with 0 black.
    EXPECT_EQ(countOf(info.out, "Photometric Interpretation: min-is-black"), 1u);

    const auto pnm = folder / "pages.pbm";
    ASSERT_EQ(shell("(tifftopnm " + quoted(tif) + " > " + quoted(pnm) + ")").status, 0);
    const std::vector<qrb::Bitmap> pages = pbmImages(readFile(pnm));
    ASSERT_EQ(pages.size(), std::size(kPages));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i], expected(i)) << kPages[i];
    }
}

TEST_F(QrbtoolDocument, CodedOrderTiffCarriesEachFilesCode)
{
    const auto tif = folder / "doc.tif";
    const ToolRun run = runTool(convertArgs(tif, {"--coded-order"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const Shell info = shell("tiffinfo " + quoted(tif));
    std::size_t bottomUp = 0;
    for (const char* page : kPages) {
        bottomUp += qrb::describe(readFile(pagePath(page)))->storedBottomUp() ? 1 : 0;
    }
    ASSERT_GT(bottomUp, 0u);
    EXPECT_EQ(countOf(info.out, "Orientation: row 0 bottom, col 0 lhs"), bottomUp) << info.out;
    EXPECT_EQ(countOf(info.out, "Orientation: row 0 top, col 0 lhs"), std::size(kPages) - bottomUp);
    EXPECT_EQ(info.out.find("Resolution:"), std::string::npos) << "no --dpi, no resolution";
}

TEST_F(QrbtoolDocument, DamagedOrForeignPagesAreNamedAndKeepPartialKeepsTheRest)
{
    const std::string good = pagePath(kPages[0]).string();
    const std::string truncated = testdata("conformance/files/trunc-page-rose-dither-mw0-600.qrb").string();
    const std::string foreign = testdata("conformance/files/hdr-magic-wrong.qrb").string();
    for (const char* name : {"doc.pdf", "doc.tif"}) {
        const auto out = folder / name;
        const ToolRun refused = runTool({"convert", good, truncated, foreign, good, "-o", out.string()});
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find(truncated + ": coded data end early: 11 of 368 rows recovered"), std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find(foreign + ": not a QRB file"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(out.string() + ": nothing written: 2 of 4 pages failed (" + truncated + ", " +
                                   foreign + ")"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{}) << name;

        const ToolRun kept = runTool({"convert", good, truncated, foreign, good, "-o", out.string(), "--keep-partial"});
        EXPECT_EQ(kept.status, 1) << kept.err;
        EXPECT_NE(kept.err.find(out.string() + ": 3 of 4 pages written; damaged, with the rows recovered: " +
                                truncated + "; left out: " + foreign),
                  std::string::npos)
            << kept.err;
        std::filesystem::remove(out);
    }
    // What --keep-partial writes is a sound document with the recovered rows as a page.
    const auto pdf = folder / "kept.pdf";
    ASSERT_EQ(runTool({"convert", good, truncated, "-o", pdf.string(), "--keep-partial"}).status, 1);
    EXPECT_EQ(shell("qpdf --check " + quoted(pdf)).status, 0);
    EXPECT_TRUE(keepsPdfFileStructure(pdf));
    ASSERT_EQ(shell("pdfimages " + quoted(pdf) + " " + quoted(folder / "image")).status, 0);
    EXPECT_EQ(readPbmFile(readFile(folder / "image-001.pbm")), decodedBlack(readFile(truncated)));
}

// A page encoded with code 4 (rows stored bottom-up) and with code 1 converts to the same
// page in every format, and that page is the image encoded.
TEST_F(QrbtoolDocument, BothOrientationCodesGiveTheSamePages)
{
    const auto page = std::filesystem::path(QRB_SAMPLES) / "rose-dither-mw0-black0.png";
    // One name in two folders, and one time: a TIFF page names its source and its time.
    std::filesystem::create_directories(folder / "top-down");
    std::filesystem::create_directories(folder / "bottom-up");
    const auto topDown = folder / "top-down" / "page.qrb";
    const auto bottomUp = folder / "bottom-up" / "page.qrb";
    RunSettings epoch;
    epoch.wrapper = {"env", "SOURCE_DATE_EPOCH=1700000000"};
    ASSERT_EQ(runTool({"encode", page.string(), topDown.string(), "--orientation", "1"}).status, 0);
    ASSERT_EQ(runTool({"encode", page.string(), bottomUp.string(), "--orientation", "4"}).status, 0);
    ASSERT_EQ(qrb::describe(readFile(bottomUp))->orientation, qrb::kStoredBottomUp);

    // The bytes a reader makes of each output: the file itself, or for PDF the image in it.
    const auto pixelsOf = [&](const std::filesystem::path& out) {
        if (out.extension() != ".pdf") {
            return readFile(out);
        }
        EXPECT_TRUE(keepsPdfFileStructure(out));
        const auto stem = folder / (out.stem().string() + "-image");
        EXPECT_EQ(shell("pdfimages " + quoted(out) + " " + quoted(stem)).status, 0);
        return readFile(stem.string() + "-000.pbm");
    };
    for (const char* format : {"png", "pbm", "tif", "pdf"}) {
        std::vector<std::uint8_t> outputs[2];
        for (int i = 0; i < 2; ++i) {
            const auto out = folder / (std::string(i == 0 ? "top" : "bottom") + "." + format);
            const ToolRun run =
                runTool({"convert", (i == 0 ? topDown : bottomUp).string(), "-o", out.string()}, epoch);
            ASSERT_EQ(run.status, 0) << run.err;
            outputs[i] = pixelsOf(out);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << format;
    }
    EXPECT_EQ(readPngFile(readFile(folder / "bottom.png")).black, readPngFile(readFile(page)).black);
    EXPECT_EQ(readPbmFile(readFile(folder / "bottom.pbm")), readPngFile(readFile(page)).black);

    // Coded order is the one way to see the rows as stored.
    const auto coded = folder / "coded.pbm";
    ASSERT_EQ(runTool({"convert", bottomUp.string(), "-o", coded.string(), "--coded-order"}).status, 0);
    EXPECT_NE(readFile(coded), readFile(folder / "bottom.pbm"));
    EXPECT_EQ(readPbmFile(readFile(coded)), decodedBlack(readFile(bottomUp), qrb::RowOrder::Coded));
}

// A document is written into its output as its pages are made, and a failure at any
// point leaves nothing: no output, no part file, nothing on standard output.
TEST_F(QrbtoolDocument, AFailureHalfWayLeavesNoOutput)
{
    std::vector<std::string> damagedInMiddle{"convert", pagePath(kPages[0]).string(),
                                             testdata("conformance/files/trunc-page-rose-dither-mw0-600.qrb").string(),
                                             pagePath(kPages[1]).string(), "-o", "-"};
    RunSettings full;
    full.outputFile = "/dev/full";
    for (const char* format : {"pdf", "tif"}) {
        const auto whole = folder / (std::string("whole.") + format);
        ASSERT_EQ(runTool(convertArgs(whole)).status, 0);
        RunSettings halfWay;
        halfWay.fileSizeLimit = static_cast<long>(std::filesystem::file_size(whole) / 2);
        ScratchFolder target;
        const auto out = (target / (std::string("doc.") + format)).string();
        const auto nowhere = target / "nowhere" / (std::string("doc.") + format);
        struct Case {
            const char* name;
            std::vector<std::string> args;
            RunSettings settings;
            int status;
            std::string lastLine;
        };
        const Case cases[] = {
            {"file too large", convertArgs(out), halfWay, 5, out + ": cannot write: file too large"},
            {"disk full", convertArgs("-", {"-f", format}), full, 5, "standard output: cannot write: disk full"},
            {"no folder", convertArgs(nowhere), {}, 5,
             nowhere.string() + ": cannot write: no such folder: " + nowhere.parent_path().string()},
            {"damaged page", [&] {
                 auto args = damagedInMiddle;
                 args.insert(args.end(), {"-f", format});
                 return args;
             }(), {}, 1, "standard output: nothing written: 1 of 3 pages failed"},
        };
        for (const Case& c : cases) {
            const ToolRun run = runTool(c.args, c.settings);
            EXPECT_EQ(run.status, c.status) << format << ", " << c.name << ": " << run.err;
            const auto lines = linesOf(run.err);
            ASSERT_FALSE(lines.empty()) << format << ", " << c.name;
            EXPECT_EQ(lines.back().substr(0, 9 + c.lastLine.size()), "qrbtool: " + c.lastLine)
                << format << ", " << c.name;
            EXPECT_EQ(run.out, "") << format << ", " << c.name;
            EXPECT_EQ(target.entries(), std::vector<std::string>{}) << format << ", " << c.name;
        }
    }
}

// With SOURCE_DATE_EPOCH set, the same pages give the same bytes, whether to a file or
// (through a pipe, which TIFF cannot seek) to standard output.
TEST_F(QrbtoolDocument, SourceDateEpochMakesTheBytesReproducible)
{
    RunSettings epoch;
    epoch.wrapper = {"env", "SOURCE_DATE_EPOCH=1700000000"};
    for (const char* format : {"pdf", "tif"}) {
        const auto first = folder / (std::string("first.") + format);
        // A TIFF's DocumentName is the output's name unless a title is given.
        ASSERT_EQ(runTool(convertArgs(first, {"--title", "Ledger"}), epoch).status, 0);
        const ToolRun piped = runTool(convertArgs("-", {"-f", format, "--title", "Ledger"}), epoch);
        ASSERT_EQ(piped.status, 0) << piped.err;
        const auto bytes = readFile(first);
        EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), bytes) << format;
        if (std::string(format) == "pdf") {
            EXPECT_TRUE(keepsPdfFileStructure(first));
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_NE(text.find("/CreationDate (D:20231114221320Z)"), std::string::npos);
        }
    }
    RunSettings wrong;
    wrong.wrapper = {"env", "SOURCE_DATE_EPOCH=yesterday"};
    const ToolRun refused = runTool(convertArgs(folder / "wrong.pdf"), wrong);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("SOURCE_DATE_EPOCH: not a number of seconds since 1970: yesterday; nothing written"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "wrong.pdf"));
}

// Four times the pages take no more memory, but for the PDF's page objects (about 10 KB
// a page, more under the sanitizers): far less than the three quarters of the document
// that holding it whole would add.
TEST_F(QrbtoolDocument, MemoryDoesNotGrowWithTheDocument)
{
    // A small page of large G4 data: 80 KB a page (JBIG2 would code it in 2 KB).
    const std::string page = (std::filesystem::path(QRB_SAMPLES) / "rose-dither-mw0-black0.qrb").string();
    // The sanitizers' quarantine would hold freed pages and hide what is held at once.
    const char* options = std::getenv("ASAN_OPTIONS");
    RunSettings settings;
    settings.wrapper = {"env",
                        "ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") + ":quarantine_size_mb=0"};
    for (const char* format : {"pdf", "tif"}) {
        const auto out = folder / (std::string("doc.") + format);
        const auto peakOf = [&](std::size_t pages) {
            std::vector<std::string> args{"convert"};
            args.insert(args.end(), pages, page);
            // Up to three pages a thread are in flight: with few threads both documents
            // fill the pipeline, so the difference is what the document itself holds.
            args.insert(args.end(), {"-o", out.string(), "-j", "4", "--pdf-pages", "g4"});
            const ToolRun run = runTool(args, settings);
            EXPECT_EQ(run.status, 0) << run.err;
            return run.peakKib;
        };
        const long few = peakOf(40);
        const long many = peakOf(160);
        const auto documentKib = static_cast<long>(std::filesystem::file_size(out) / 1024);
        EXPECT_LT(many - few, documentKib / 2) << format << ": " << few << " KiB for 40 pages, " << many
                                               << " KiB for 160, a document of " << documentKib << " KiB";
    }
}

TEST(QrbtoolResolution, DpiIsRecordedInPngAndTiff)
{
    ScratchFolder folder;
    const std::string page = pagePath(kPages[0]).string();
    const auto png = folder / "page.png";
    const auto tif = folder / "page.tif";
    for (const auto& out : {png, tif}) {
        const ToolRun run = runTool({"convert", page, "-o", out.string(), "--dpi", "600"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(readPngFile(readFile(png)).pixelsPerMetre, 23622u);  // 600 / 0.0254, rounded
    requireProgram("tiffinfo", "libtiff-tools");
    EXPECT_NE(shell("tiffinfo " + quoted(tif)).out.find("Resolution: 600, 600 pixels/inch"), std::string::npos);

    const auto plain = folder / "plain.png";
    ASSERT_EQ(runTool({"convert", page, "-o", plain.string()}).status, 0);
    EXPECT_EQ(readPngFile(readFile(plain)).pixelsPerMetre, 0u) << "QRB carries no resolution to record";
}

} // namespace
} // namespace qrbtool::test
