// Archival documents read back by programs other than qrbtool: PDF/A's metadata and output
// intent (qpdf, pdfinfo, exiftool), the file's structure byte by byte, the sources inside
// (pdfdetach), the text layer (pdftotext, pdffonts, mutool, Ghostscript's txtwrite) on
// pages rendered from known text (pbmtext, Ghostscript), a TIFF's names (tiffinfo).

#include "test_support.hpp"
#include "pdf_file_structure.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>

namespace qrbtool::test {
namespace {

using qrb::test::keepsPdfFileStructure;
using qrb::test::readFile;

using Shell = qrb::test::CommandRun;

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

Shell shell(const std::string& command) { return qrb::test::runCommand(command + " 2>&1"); }

// Standard output alone, without the warnings a reader prints.
Shell output(const std::string& command) { return qrb::test::runCommand(command + " 2>/dev/null"); }

void requireProgram(const std::string& program, const std::string& package)
{
    ASSERT_EQ(shell("command -v " + program).status, 0)
        << program << " is missing: install " << package << " (bash scripts/install-deps.sh test)";
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "Title:          Ledger" -> "Ledger" for pdfinfo's field.
std::string fieldOf(const std::string& listing, const std::string& field)
{
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(field + ":")) {
            const std::size_t start = line.find_first_not_of(' ', field.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "<no " + field + ">";
}

// A word pdftotext -bbox found: its text and box in points.
struct FoundWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

std::vector<FoundWord> wordsOf(const std::string& html)
{
    std::vector<FoundWord> words;
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return words;
}

const std::vector<std::string> kLines[] = {
    {"ARCHIVE", "LEDGER", "NUMBER"},
    {"Letters", "from", "Berlin"},
};

// Two columns of a made page, line by line, as Ghostscript sets them in Times.
const std::vector<std::string> kColumns[] = {
    {"The river rose in March and the", "mills stopped for nine days while", "the town waited for the rain to",
     "end and the roads to dry again", "before the fair came to town."},
    {"Letters came from Berlin every", "week that summer with news of", "the family and the price of coal,",
     "which had doubled since the", "winter began so early that year."},
};

std::vector<std::string> wordsIn(const std::string& text)
{
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The text with every run of white space one space.
std::string spacedOnce(const std::string& text)
{
    std::string spaced;
    for (const auto& word : wordsIn(text)) {
        spaced += (spaced.empty() ? "" : " ") + word;
    }
    return spaced;
}

// Placement of the text on each rendered page, in pixels at 300 dpi.
constexpr int kScale = 3;
constexpr int kLeft = 300;
constexpr int kTop = 450;

class QrbtoolArchival : public ::testing::Test {
protected:
    void SetUp() override
    {
        requireProgram("qpdf", "qpdf");
        requireProgram("pdfinfo", "poppler-utils");
        requireProgram("pdftotext", "poppler-utils");
        requireProgram("pdffonts", "poppler-utils");
        requireProgram("pdfdetach", "poppler-utils");
        requireProgram("pdfimages", "poppler-utils");
        requireProgram("pbmtext", "netpbm");
        requireProgram("tiffinfo", "libtiff-tools");
        requireProgram("exiftool", "libimage-exiftool-perl");
        requireProgram("gs", "ghostscript");
        requireProgram("mutool", "mupdf-tools");
        epoch.wrapper = {"env", "SOURCE_DATE_EPOCH=1700000000"};
    }

    // A page of known text, as a QRB file: each line rendered by pbmtext, enlarged and
    // placed on a letter-size page. `size` gets the text block's size in pixels.
    std::filesystem::path textPage(const std::string& name, int line, std::pair<int, int>* size = nullptr)
    {
        std::string words;
        for (const auto& word : kLines[line]) {
            words += (words.empty() ? "" : " ") + word;
        }
        const auto pbm = folder / (name + ".pbm");
        const auto block = folder / (name + "-block.pbm");
        EXPECT_EQ(shell("pbmtext '" + words + "' | pnmcrop -white | pnmenlarge " + std::to_string(kScale) + " > " +
                        quoted(block)).status, 0);
        const Shell shape = shell("pnmfile " + quoted(block));
        std::smatch m;
        EXPECT_TRUE(std::regex_search(shape.out, m, std::regex("([0-9]+) by ([0-9]+)")));
        const int width = std::stoi(m[1]);
        const int height = std::stoi(m[2]);
        if (size != nullptr) {
            *size = {width, height};
        }
        EXPECT_EQ(shell("pnmpad -white -left " + std::to_string(kLeft) + " -top " + std::to_string(kTop) + " -right " +
                        std::to_string(2550 - kLeft - width) + " -bottom " + std::to_string(3300 - kTop - height) +
                        " " + quoted(block) + " > " + quoted(pbm)).status, 0);
        const auto qrb = folder / (name + ".qrb");
        EXPECT_EQ(runTool({"encode", pbm.string(), qrb.string()}).status, 0);
        return qrb;
    }

    // A letter-size page of two columns of Times (kColumns) rendered by Ghostscript at
    // 300 dpi, as a QRB file.
    std::filesystem::path twoColumnPage()
    {
        std::string program = "%!PS\n<< /PageSize [612 792] >> setpagedevice /Times-Roman findfont 11 scalefont "
                              "setfont\n/column { /x exch def /y 700 def { x y moveto show /y y 14 sub def } forall } def\n";
        for (int column = 0; column < 2; ++column) {
            program += "[";
            for (const auto& line : kColumns[column]) {
                program += "(" + line + ") ";
            }
            program += column == 0 ? "] 72 column\n" : "] 320 column\nshowpage\n";
        }
        const auto ps = folder / "columns.ps";
        writeBytes(ps, {program.begin(), program.end()});
        const auto pbm = folder / "columns.pbm";
        EXPECT_EQ(shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r300 -sOutputFile=" + quoted(pbm) + " " +
                        quoted(ps)).status, 0);
        const auto qrb = folder / "columns.qrb";
        EXPECT_EQ(runTool({"encode", pbm.string(), qrb.string()}).status, 0);
        return qrb;
    }

    ScratchFolder folder;
    RunSettings epoch;
};

// Every PDF is PDF/A-2b unless asked otherwise: version, XMP consistent with the document
// information, the grey output intent, an /ID, no encryption, page labels and an outline.
TEST_F(QrbtoolArchival, EveryPdfIsPdfA2bWithConsistentMetadata)
{
    const auto first = textPage("letter-1", 0);
    const auto second = textPage("letter-2", 1);
    const auto pdf = folder / "letters.pdf";
    const ToolRun run = runTool({"convert", first.string(), second.string(), "-o", pdf.string(), "--title",
                                 "Briefe, Z\xC3\xBCrich 1931", "--author", "A. Archivist", "--subject", "Letters",
                                 "--keywords", "letters; 1931"},
                                epoch);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto bytes = readFile(pdf);
    const std::string text(bytes.begin(), bytes.end());
    // The header, then a comment of bytes above 127 that marks the file as binary.
    ASSERT_TRUE(text.starts_with("%PDF-1.7\n%"));
    EXPECT_TRUE(std::all_of(text.begin() + 10, text.begin() + 14, [](char c) { return static_cast<unsigned char>(c) > 127; }));
    EXPECT_EQ(shell("qpdf --check " + quoted(pdf)).status, 0);
    EXPECT_TRUE(keepsPdfFileStructure(pdf));

    const std::string info = shell("pdfinfo -isodates " + quoted(pdf)).out;
    EXPECT_EQ(fieldOf(info, "Title"), "Briefe, Z\xC3\xBCrich 1931");
    EXPECT_EQ(fieldOf(info, "Author"), "A. Archivist");
    EXPECT_EQ(fieldOf(info, "Subject"), "Letters");
    EXPECT_EQ(fieldOf(info, "Keywords"), "letters; 1931");
    EXPECT_EQ(fieldOf(info, "CreationDate"), "2023-11-14T22:13:20Z");
    EXPECT_EQ(fieldOf(info, "ModDate"), "2023-11-14T22:13:20Z");
    EXPECT_EQ(fieldOf(info, "Encrypted"), "no");
    EXPECT_EQ(fieldOf(info, "PDF version"), "1.7");

    // The XMP, read by two readers: the same values as the information dictionary.
    const std::string xmp = shell("pdfinfo -meta " + quoted(pdf)).out;
    for (const char* part : {"<pdfaid:part>2</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>",
                             "<rdf:li xml:lang=\"x-default\">Briefe, Z\xC3\xBCrich 1931</rdf:li>",
                             "<rdf:li>A. Archivist</rdf:li>", "<pdf:Keywords>letters; 1931</pdf:Keywords>",
                             "<xmp:CreateDate>2023-11-14T22:13:20Z</xmp:CreateDate>",
                             "<xmp:ModifyDate>2023-11-14T22:13:20Z</xmp:ModifyDate>",
                             "<xmp:MetadataDate>2023-11-14T22:13:20Z</xmp:MetadataDate>"}) {
        EXPECT_TRUE(has(xmp, part)) << part << " not in\n" << xmp;
    }
    const std::string exif = shell("exiftool -s -XMP:all -PDF:Producer -PDF:Creator " + quoted(pdf)).out;
    EXPECT_TRUE(std::regex_search(exif, std::regex("Part +: 2"))) << exif;
    EXPECT_TRUE(std::regex_search(exif, std::regex("Conformance +: B"))) << exif;
    const std::string tool = fieldOf(info, "Producer");
    EXPECT_TRUE(tool.starts_with("qrbtool ")) << tool;
    EXPECT_TRUE(std::regex_search(exif, std::regex("CreatorTool +: " + tool))) << exif;
    EXPECT_EQ(fieldOf(info, "Creator"), tool);

    // The structure, uncompressed by qpdf: output intent with the grey profile, /ID, page
    // labels and outline entries naming the sources, no transparency group.
    const auto qdf = folder / "letters.qdf";
    ASSERT_EQ(shell("qpdf --qdf --object-streams=disable " + quoted(pdf) + " " + quoted(qdf)).status, 0);
    const auto qdfBytes = readFile(qdf);
    const std::string structure(qdfBytes.begin(), qdfBytes.end());
    for (const char* part : {"/OutputIntents", "/S /GTS_PDFA1", "/DestOutputProfile", "mntrGRAYXYZ", "/ID [",
                             "/PageLabels", "/P (letter-1)", "/P (letter-2)", "/Title (letter-1)", "/Outlines"}) {
        EXPECT_TRUE(has(structure, part)) << part;
    }
    for (const char* part : {"/Encrypt", "/Group", "/SMask", "/Transparency"}) {
        EXPECT_FALSE(has(structure, part)) << part;
    }
    // Without a text layer there are no fonts at all.
    const std::string fonts = shell("pdffonts " + quoted(pdf)).out;
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2) << fonts;
}

TEST_F(QrbtoolArchival, PdfaLevelsAndPlainPdf)
{
    const auto page = textPage("page", 0);
    struct Case {
        const char* level;
        const char* pages;
        const char* version;
        const char* part;  // nullptr: no XMP
    };
    // A plain PDF is of the lowest version its content needs: 1.4 for JBIG2Decode.
    for (const Case& c : {Case{"1b", "jbig2", "1.4", "<pdfaid:part>1</pdfaid:part>"},
                          Case{"3b", "jbig2", "1.7", "<pdfaid:part>3</pdfaid:part>"}, Case{"none", "jbig2", "1.4", nullptr},
                          Case{"none", "g4", "1.3", nullptr}}) {
        const auto pdf = folder / (std::string(c.level) + "-" + c.pages + ".pdf");
        const ToolRun run =
            runTool({"convert", page.string(), "-o", pdf.string(), "--pdfa", c.level, "--pdf-pages", c.pages});
        ASSERT_EQ(run.status, 0) << c.level << ": " << run.err;
        EXPECT_EQ(shell("qpdf --check " + quoted(pdf)).status, 0) << c.level;
        EXPECT_TRUE(keepsPdfFileStructure(pdf)) << c.level;
        EXPECT_EQ(fieldOf(shell("pdfinfo " + quoted(pdf)).out, "PDF version"), c.version) << c.level;
        const std::string xmp = shell("pdfinfo -meta " + quoted(pdf)).out;
        EXPECT_EQ(c.part != nullptr && has(xmp, c.part), c.part != nullptr) << c.level << ": " << xmp;
        const auto bytes = readFile(pdf);
        EXPECT_EQ(has(std::string(bytes.begin(), bytes.end()), "/GTS_PDFA1"), c.part != nullptr) << c.level;
        // PDF/A-1 has no object streams.
        EXPECT_FALSE(has(std::string(bytes.begin(), bytes.end()), "/ObjStm")) << c.level;
    }
}

// The sources inside the PDF/A-3b as associated files come back byte for byte.
TEST_F(QrbtoolArchival, EmbeddedSourcesComeBackByteIdentical)
{
    const auto first = textPage("scan-1", 0);
    const auto second = textPage("scan-2", 1);
    const auto pdf = folder / "scans.pdf";
    const ToolRun run = runTool({"convert", first.string(), second.string(), "-o", pdf.string(), "--embed-sources"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(shell("qpdf --check " + quoted(pdf)).status, 0);
    EXPECT_TRUE(keepsPdfFileStructure(pdf));
    EXPECT_TRUE(has(shell("pdfinfo -meta " + quoted(pdf)).out, "<pdfaid:part>3</pdfaid:part>"));
    const std::string list = shell("pdfdetach -list " + quoted(pdf)).out;
    EXPECT_TRUE(has(list, "2 embedded files") && has(list, "1: scan-1.qrb") && has(list, "2: scan-2.qrb")) << list;
    const auto out = folder / "detached";
    std::filesystem::create_directories(out);
    ASSERT_EQ(shell("pdfdetach -saveall -o " + quoted(out) + " " + quoted(pdf)).status, 0);
    EXPECT_EQ(readFile(out / "scan-1.qrb"), readFile(first));
    EXPECT_EQ(readFile(out / "scan-2.qrb"), readFile(second));

    const auto qdf = folder / "scans.qdf";
    ASSERT_EQ(shell("qpdf --qdf " + quoted(pdf) + " " + quoted(qdf)).status, 0);
    const auto bytes = readFile(qdf);
    const std::string structure(bytes.begin(), bytes.end());
    for (const std::string& part : {std::string("/AF ["), std::string("/AFRelationship /Source"), std::string("/Subtype /image#2fx-qrb"), std::string("/CheckSum"),
                             std::string("/ModDate"), "/Size " + std::to_string(readFile(first).size()), std::string("/EmbeddedFiles")}) {
        EXPECT_TRUE(has(structure, part)) << part;
    }
    // Sources of one name in two folders are embedded, labelled and outlined by their
    // paths below the folder given, so that each comes back.
    std::filesystem::create_directories(folder / "box" / "a");
    std::filesystem::create_directories(folder / "box" / "b");
    std::filesystem::copy_file(first, folder / "box" / "a" / "scan.qrb");
    std::filesystem::copy_file(second, folder / "box" / "b" / "scan.qrb");
    const auto box = folder / "box.pdf";
    ASSERT_EQ(runTool({"convert", (folder / "box").string(), "-o", box.string(), "--embed-sources"}).status, 0);
    const std::string named = shell("pdfdetach -list " + quoted(box)).out;
    EXPECT_TRUE(has(named, "1: a/scan.qrb") && has(named, "2: b/scan.qrb")) << named;
    const auto apart = folder / "apart";
    std::filesystem::create_directories(apart / "a");
    std::filesystem::create_directories(apart / "b");
    ASSERT_EQ(shell("pdfdetach -saveall -o " + quoted(apart) + " " + quoted(box)).status, 0);
    EXPECT_EQ(readFile(apart / "a" / "scan.qrb"), readFile(first));
    EXPECT_EQ(readFile(apart / "b" / "scan.qrb"), readFile(second));
    const std::string outline = shell("qpdf --json " + quoted(box)).out;
    EXPECT_TRUE(has(outline, "u:a/scan") && has(outline, "u:b/scan")) << "the labels and outline name both";

    // PDF/A-2 does not allow them.
    const ToolRun refused =
        runTool({"convert", first.string(), "-o", (folder / "no.pdf").string(), "--embed-sources", "--pdfa", "2b"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(has(refused.err, "--embed-sources needs PDF/A-3b")) << refused.err;
}

// The recognised words are found by pdftotext in reading order, each inside the text on
// the page; the font is embedded with a ToUnicode map; the image is the same G4 stream.
TEST_F(QrbtoolArchival, TextLayerPutsEachWordWhereItIs)
{
    std::pair<int, int> size[2];
    const auto first = textPage("text-1", 0, &size[0]);
    const auto second = textPage("text-2", 1, &size[1]);
    const auto pdf = folder / "text.pdf";
    const auto text = folder / "text";
    const ToolRun run = runTool({"convert", first.string(), second.string(), "-o", pdf.string(), "--ocr", "eng",
                                 "--text", text.string(), "-j", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(shell("qpdf --check " + quoted(pdf)).status, 0);
    EXPECT_TRUE(keepsPdfFileStructure(pdf));
    const std::string fonts = shell("pdffonts " + quoted(pdf)).out;
    EXPECT_TRUE(std::regex_search(fonts, std::regex("GlyphLessFont +CID TrueType +Identity-H +yes +no +yes")))
        << fonts;

    const std::string html = shell("pdftotext -bbox " + quoted(pdf) + " -").out;
    for (int page = 0; page < 2; ++page) {
        const auto pageStart = html.find("<page", page == 0 ? 0 : html.find("</page>") + 1);
        const auto words = wordsOf(html.substr(pageStart, html.find("</page>", pageStart) - pageStart));
        std::vector<std::string> found;
        for (const auto& word : words) {
            found.push_back(word.text);
            // Inside the text block, in points at 300 dpi, with a point of slack.
            const double left = kLeft * 72.0 / 300;
            const double top = kTop * 72.0 / 300;
            EXPECT_GE(word.xMin, left - 1) << word.text;
            EXPECT_GE(word.yMin, top - 1) << word.text;
            EXPECT_LE(word.xMax, left + size[page].first * 72.0 / 300 + 1) << word.text;
            // A reader puts the bottom at the font's descent below the baseline: the
            // middle of the word is what must lie on the text.
            EXPECT_LE((word.yMin + word.yMax) / 2, top + size[page].second * 72.0 / 300) << word.text;
            EXPECT_GT(word.yMax, word.yMin) << word.text;
        }
        EXPECT_EQ(found, kLines[page]) << html;
        // Words left to right, apart.
        for (std::size_t i = 1; i < words.size(); ++i) {
            EXPECT_GT(words[i].xMin, words[i - 1].xMax - 0.5);
        }
    }
    const std::string plain = readText(text / "text.txt");
    EXPECT_TRUE(has(plain, "ARCHIVE LEDGER NUMBER\n") && has(plain, "\fLetters from Berlin\n")) << plain;

    // The image is the JBIG2 stream a PDF without text has.
    const auto bare = folder / "bare.pdf";
    ASSERT_EQ(runTool({"convert", first.string(), second.string(), "-o", bare.string()}).status, 0);
    ASSERT_EQ(shell("pdfimages -all " + quoted(pdf) + " " + quoted(folder / "ocr") + " && pdfimages -all " +
                    quoted(bare) + " " + quoted(folder / "bare")).status, 0);
    EXPECT_EQ(readFile(folder / "ocr-001.jb2e"), readFile(folder / "bare-001.jb2e"));
}

// Two columns are read one after the other, in the text file and in the text layer as
// poppler and MuPDF give it back; read as one block they come line by line across.
TEST_F(QrbtoolArchival, TwoColumnsComeBackOneAfterTheOther)
{
    const auto page = twoColumnPage();
    const auto pdf = folder / "columns.pdf";
    ASSERT_EQ(runTool({"convert", page.string(), "-o", pdf.string(), "--ocr", "eng", "--text", folder.path().string()}).status, 0);
    EXPECT_TRUE(keepsPdfFileStructure(pdf));
    std::string columns;
    for (const auto& column : kColumns) {
        for (const auto& line : column) {
            columns += line + "\n";
        }
    }
    const auto expected = wordsIn(columns);
    EXPECT_EQ(wordsIn(readText(folder / "columns.txt")), expected);
    EXPECT_EQ(wordsIn(output("pdftotext " + quoted(pdf) + " -").out), expected);
    EXPECT_EQ(wordsIn(output("mutool draw -q -F txt -o - " + quoted(pdf)).out), expected);

    // The input's name and the output's are the same, so the text file's name is known.
    const auto across = folder / "across";
    std::filesystem::create_directories(across);
    ASSERT_EQ(runTool({"convert", page.string(), "-o", (across / "columns.pdf").string(), "--ocr", "eng",
                       "--ocr-layout", "block", "--text", across.string()}).status, 0);
    const std::string read = readText(across / "columns.txt");
    EXPECT_TRUE(read.starts_with(kColumns[0][0] + " " + kColumns[1][0] + "\n")) << read;
}

// poppler, MuPDF and Ghostscript each give back every recognised line, its words apart by
// spaces and in order (Ghostscript sets the two columns side by side).
TEST_F(QrbtoolArchival, EveryExtractorFindsTheWordsWithSpaces)
{
    const auto page = twoColumnPage();
    const auto pdf = folder / "columns.pdf";
    ASSERT_EQ(runTool({"convert", page.string(), "-o", pdf.string(), "--ocr", "eng", "--text", folder.path().string()}).status, 0);
    const std::string recognised = readText(folder / "columns.txt");
    const std::pair<const char*, std::string> extractors[] = {
        {"pdftotext", "pdftotext " + quoted(pdf) + " -"},
        {"mutool", "mutool draw -q -F txt -o - " + quoted(pdf)},
        {"txtwrite", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " + quoted(pdf)},
    };
    for (const auto& [name, command] : extractors) {
        const Shell extracted = output(command);
        ASSERT_EQ(extracted.status, 0) << name << ": " << extracted.out;
        const std::string text = spacedOnce(extracted.out);
        for (const auto& line : qrb::test::textLines(recognised)) {
            if (!line.empty()) {
                EXPECT_TRUE(has(text, spacedOnce(line))) << name << ": \"" << line << "\" not in\n" << extracted.out;
            }
        }
    }
}

// With SOURCE_DATE_EPOCH, two runs give the same bytes, recognition on many threads included.
TEST_F(QrbtoolArchival, OcrRunsAreReproducible)
{
    std::vector<std::string> args{"convert"};
    for (int i = 0; i < 4; ++i) {
        args.push_back(textPage("p" + std::to_string(i), i % 2).string());
    }
    args.insert(args.end(), {"--ocr", "eng", "--embed-sources", "-j", "4", "-o"});
    std::vector<std::uint8_t> outputs[2];
    for (int run = 0; run < 2; ++run) {
        auto these = args;
        these.push_back((folder / ("run" + std::to_string(run) + ".pdf")).string());
        const ToolRun ran = runTool(these, epoch);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_TRUE(keepsPdfFileStructure(these.back()));
        outputs[run] = readFile(these.back());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST_F(QrbtoolArchival, BadTextAndLanguagesAreRefused)
{
    const auto page = textPage("page", 0);
    const auto pdf = (folder / "out.pdf").string();
    struct Case {
        std::vector<std::string> extra;
        std::string message;
    };
    const Case cases[] = {
        {{"--title", "Br\xFC" "cke"}, "--title: the text is not valid UTF-8"},
        {{"--keywords", "\xC3"}, "--keywords: the text is not valid UTF-8"},
        {{"--title", "Ledger \xEF\xBF\xBE"}, "--title: the text holds U+FFFE or U+FFFF"},
        {{"--author", "Clerk\x01"}, "--author: the text holds a control character"},
        {{"--subject", "one\rtwo"}, "--subject: the text holds a control character"},
        {{"--ocr", "xqz"}, "(Debian packages: tesseract-ocr-xqz)"},
        {{"--ocr", "chi_sim+xqz"}, "tesseract-ocr-chi-sim tesseract-ocr-xqz"},
        {{"--ocr", "../eng"}, "not a list of Tesseract languages"},
        {{"--text", "t"}, "--text needs --ocr"},
        {{"--ocr-layout", "auto"}, "--ocr-layout needs --ocr"},
        {{"--ocr", "eng", "--ocr-layout", "columns"}, "a layout (auto, column, block, line, sparse)"},
        {{"--pdfa", "2u"}, "--pdfa"},
        {{"--pdf-pages", "jbig"}, "a page coding (jbig2 or g4)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"convert", page.string(), "-o", pdf};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_TRUE(has(run.err, c.message)) << run.err;
        EXPECT_FALSE(std::filesystem::exists(pdf)) << c.message;
    }
}

// The ALTO (`base`.xml) and hOCR (`base`.hocr) of the page of `pbm` when it has no words:
// well-formed, the page's size, no word.
void expectPageWithoutWords(const std::filesystem::path& base, const std::filesystem::path& pbm)
{
    std::ifstream header(pbm, std::ios::binary);
    std::string magic;
    std::string width;
    std::string height;
    header >> magic >> width >> height;
    const std::filesystem::path alto = base.string() + ".xml";
    const std::filesystem::path hocr = base.string() + ".hocr";
    const Shell wellFormed = shell("xmllint --noout " + quoted(alto) + " " + quoted(hocr));
    EXPECT_EQ(wellFormed.status, 0) << wellFormed.out;
    const std::string altoText = readText(alto);
    EXPECT_TRUE(has(altoText, "<Page WIDTH=\"" + width + "\" HEIGHT=\"" + height + "\"")) << altoText;
    EXPECT_FALSE(has(altoText, "<String")) << altoText;
    const std::string hocrText = readText(hocr);
    EXPECT_TRUE(has(hocrText, "bbox 0 0 " + width + " " + height)) << hocrText;
    EXPECT_FALSE(has(hocrText, "class='ocrx_word'")) << hocrText;
}

// A page Tesseract cannot read (too wide for it) keeps its image, has no text and is warned of.
TEST_F(QrbtoolArchival, AnUnreadablePageGetsNoTextAndAWarning)
{
    const auto wide = folder / "wide.pbm";
    ASSERT_EQ(shell("pbmtext x | pnmpad -white -right 40000 > " + quoted(wide)).status, 0);
    const auto wideQrb = folder / "wide.qrb";
    ASSERT_EQ(runTool({"encode", wide.string(), wideQrb.string()}).status, 0);
    const auto page = textPage("page", 0);
    const auto pdf = folder / "out.pdf";
    const ToolRun run = runTool({"convert", wideQrb.string(), page.string(), "-o", pdf.string(), "--ocr", "eng"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "wide.qrb: warning: the text could not be recognised; the page has no text")) << run.err;
    EXPECT_FALSE(has(run.err, "Image too large")) << "Tesseract's own lines only with -v: " << run.err;
    EXPECT_TRUE(has(shell("pdftotext -f 2 -l 2 " + quoted(pdf) + " -").out, "ARCHIVE LEDGER NUMBER"));
    EXPECT_EQ(fieldOf(shell("pdfinfo " + quoted(pdf)).out, "Pages"), "2");

    // A file each: the same warning, and an empty text file named for its output, and
    // ALTO and hOCR of a page without words.
    const auto text = folder / "text";
    const ToolRun each = runTool({"convert", wideQrb.string(), "--outdir", (folder / "each").string(), "-f", "pdf",
                                  "--ocr", "eng", "--text", text.string(), "--alto", text.string(), "--hocr",
                                  text.string()});
    EXPECT_EQ(each.status, 0) << each.err;
    EXPECT_TRUE(has(each.err, "wide.qrb: warning: the text could not be recognised; the page has no text")) << each.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(text / "wide.txt"));
    EXPECT_EQ(std::filesystem::file_size(text / "wide.txt"), 0u);
    expectPageWithoutWords(text / "wide", wide);
    const ToolRun shown = runTool({"convert", wideQrb.string(), "-o", (folder / "v.pdf").string(), "--ocr", "eng", "-v"});
    EXPECT_TRUE(has(shown.err, "Image too large")) << shown.err;
}

// A picture Tesseract reads as words it scores low (dots at random, as a dithered
// photograph): the page gets no text layer, and one line says so.
TEST_F(QrbtoolArchival, APictureMisreadAsWordsGetsNoTextLayer)
{
    std::string pbm = "P4\n1200 800\n";
    std::uint32_t state = 7;
    for (int i = 0; i < 1200 / 8 * 800; ++i) {
        state = state * 1664525u + 1013904223u;
        pbm += static_cast<char>((state >> 24) & (state >> 16));
    }
    std::ofstream(folder / "noise.pbm", std::ios::binary) << pbm;
    const auto qrb = folder / "noise.qrb";
    ASSERT_EQ(runTool({"encode", (folder / "noise.pbm").string(), qrb.string()}).status, 0);
    const auto pdf = folder / "noise.pdf";
    const ToolRun run = runTool({"convert", qrb.string(), "-o", pdf.string(), "--ocr", "eng", "--alto",
                                 folder.path().string(), "--hocr", folder.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "noise.qrb: no text layer: the words recognised score ")) << run.err;
    EXPECT_EQ(shell("pdftotext " + quoted(pdf) + " -").out.find_first_not_of(" \n\f"), std::string::npos);
    expectPageWithoutWords(folder / "noise", folder / "noise.pbm");
}

// The text of one input is named after the output, never the input, and the options that
// only a PDF takes are refused with another format rather than ignored.
TEST_F(QrbtoolArchival, TextIsNamedForTheOutputAndPdfOptionsNeedAPdf)
{
    const auto page = textPage("in", 0);
    const auto text = folder / "text";
    std::filesystem::create_directories(text);
    std::ofstream(text / "in.txt") << "KEEP\n";
    const ToolRun run = runTool({"convert", page.string(), "-o", (folder / "out.pdf").string(), "--ocr", "eng",
                                 "--text", text.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(readText(text / "out.txt"), "ARCHIVE")) << readText(text / "out.txt");
    EXPECT_EQ(readText(text / "in.txt"), "KEEP\n");
    for (const auto& extra : {std::vector<std::string>{"--ocr", "eng"},
                                                 std::vector<std::string>{"--embed-sources"},
                                                 std::vector<std::string>{"--pdfa", "2b"}}) {
        for (const char* format : {"png", "tiff"}) {
            std::vector<std::string> args{"convert", page.string(), "--outdir", (folder / "no").string(), "-f", format};
            args.insert(args.end(), extra.begin(), extra.end());
            const ToolRun refused = runTool(args);
            EXPECT_EQ(refused.status, 2) << extra.front() << " " << format;
            EXPECT_TRUE(has(refused.err, extra.front() + " applies to PDF only")) << refused.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
}

// Pages outside PDF/A's page sizes (3 to 14,400 units a side) are measured in other units
// (UserUnit, PDF/A-2 and 3) keeping their size on paper, or refused when no unit fits or
// the level has none.
TEST_F(QrbtoolArchival, PagesOutsidePdfaSizesAreMeasuredInOtherUnitsOrRefused)
{
    struct Case {
        const char* what;
        int width, height;
        const char* level;
        int status;
        const char* found;  // in qpdf's JSON of the output, or in the message
    };
    const Case cases[] = {
        {"65,535 pixels at 300 dpi", 65535, 16, "2b", 0, "\"/UserUnit\": 1.09333"},
        {"a 1 x 1 page", 1, 1, "3b", 0, "\"/UserUnit\": 0.08"},
        {"a page of ordinary size", 2550, 3300, "2b", 0, "\"/MediaBox\": [\n"},
        {"no unit fits", 65535, 1, "2b", 6, "beyond every page size PDF/A allows"},
        {"PDF/A-1 has no UserUnit", 65535, 16, "1b", 6, "beyond PDF/A-1's page sizes"},
    };
    for (const Case& c : cases) {
        const auto pbm = folder / "page.pbm";
        const auto qrb = folder / "page.qrb";
        ASSERT_EQ(shell("pbmmake -white " + std::to_string(c.width) + " " + std::to_string(c.height) + " > " +
                        quoted(pbm)).status, 0);
        ASSERT_EQ(runTool({"encode", pbm.string(), qrb.string()}).status, 0);
        const auto pdf = folder / "page.pdf";
        std::filesystem::remove(pdf);
        const ToolRun run = runTool({"convert", qrb.string(), "-o", pdf.string(), "--pdfa", c.level});
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        if (c.status != 0) {
            EXPECT_TRUE(has(run.err, c.found)) << c.what << ": " << run.err;
            EXPECT_FALSE(std::filesystem::exists(pdf)) << c.what;
            continue;
        }
        const std::string json = shell("qpdf --json " + quoted(pdf)).out;
        EXPECT_TRUE(has(json, c.found)) << c.what;
        const std::string box = shell("pdfinfo -box " + quoted(pdf)).out;
        const std::string media = fieldOf(box, "MediaBox");
        std::istringstream numbers(media);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        numbers >> x0 >> y0 >> x1 >> y1;
        for (const double side : {x1 - x0, y1 - y0}) {
            EXPECT_GE(side, 3.0) << c.what << ": " << media;
            EXPECT_LE(side, 14400.0) << c.what << ": " << media;
        }
    }
}

// A multi-page TIFF names its document and each page's source, with its software and time.
TEST_F(QrbtoolArchival, TiffPagesNameTheirSources)
{
    const auto first = textPage("folio-1", 0);
    const auto second = textPage("folio-2", 1);
    const auto tif = folder / "folios.tif";
    ASSERT_EQ(runTool({"convert", first.string(), second.string(), "-o", tif.string(), "--title", "Folios"}, epoch).status, 0);
    const std::string info = shell("tiffinfo " + quoted(tif)).out;
    for (const char* part : {"DocumentName: Folios", "PageName: folio-1", "PageName: folio-2",
                             "Software: qrbtool ", "DateTime: 2023:11:14 22:13:20"}) {
        EXPECT_TRUE(has(info, part)) << part << " not in\n" << info;
    }
    // A single page names its source too.
    ASSERT_EQ(runTool({"convert", first.string(), "-o", (folder / "one.tif").string()}).status, 0);
    EXPECT_TRUE(has(shell("tiffinfo " + quoted(folder / "one.tif")).out, "PageName: folio-1"));
}

// Pages made on many threads are written in order: one thread or eight, the same bytes,
// for a document long enough that the workers wait for the writer.
TEST_F(QrbtoolArchival, PagesInParallelGiveTheSameDocument)
{
    const std::filesystem::path pages[] = {textPage("a", 0), textPage("b", 1),
                                           std::filesystem::path(QRB_SAMPLES) / "tasn1-01-mw0.qrb"};
    for (const char* format : {"pdf", "tif"}) {
        std::vector<std::uint8_t> outputs[2];
        for (int run = 0; run < 2; ++run) {
            std::vector<std::string> args{"convert"};
            for (int i = 0; i < 40; ++i) {
                args.push_back(pages[i % 3].string());
            }
            // One name in two folders: a TIFF's DocumentName is the output's name.
            std::filesystem::create_directories(folder / ("j" + std::to_string(run)));
            const auto out = folder / ("j" + std::to_string(run)) / (std::string("doc.") + format);
            args.insert(args.end(), {"-o", out.string(), "-j", run == 0 ? "1" : "8"});
            const ToolRun ran = runTool(args, epoch);
            ASSERT_EQ(ran.status, 0) << ran.err;
            if (out.extension() == ".pdf") {
                EXPECT_TRUE(keepsPdfFileStructure(out));
            }
            outputs[run] = readFile(out);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << format;
    }
    // The page labels follow the order given.
    EXPECT_TRUE(has(shell("qpdf --json --json-key=pagelabels " + quoted(folder / "j1" / "doc.pdf")).out, "tasn1-01-mw0"));
}

} // namespace
} // namespace qrbtool::test
