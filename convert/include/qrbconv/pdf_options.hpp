#pragma once
// What a PDF (and, for the names, a TIFF document) says besides its pages: the PDF/A
// level, the document's metadata, the sources embedded, the text layer.

#include "qrbconv/error.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qrbconv {

// PDF/A-1b (PDF 1.4), 2b and 3b (PDF 1.7, 3b with associated files); None: a plain PDF.
enum class PdfA { None, A1b, A2b, A3b };

// "2b"; nothing for another name.
std::optional<PdfA> pdfaNamed(const std::string& name);
const char* pdfaName(PdfA level);

// How a PDF page's image is coded: lossless JBIG2 (the default) or CCITT Group 4.
enum class PdfPages { Jbig2, G4 };

// "jbig2" or "g4"; nothing for another name.
std::optional<PdfPages> pdfPagesNamed(const std::string& name);

// How the recogniser finds the text on a page: Auto finds the page's blocks (columns,
// headings, captions) and reads them one after the other; Column takes the page as one
// column of lines, Block as one block of text read across (two columns line by line),
// Line as a single line, Sparse finds as many words as it can in no particular order.
enum class OcrLayout { Auto, Column, Block, Line, Sparse };

struct OcrLayoutName {
    OcrLayout layout;
    std::string_view name;
};

// The names, "auto" first (the default).
std::span<const OcrLayoutName> ocrLayoutNames();
// "auto"; nothing for another name.
std::optional<OcrLayout> ocrLayoutNamed(std::string_view name);

// In the PDF's information dictionary and its XMP; the title also a TIFF's DocumentName.
// Each as refuseMetadataText lets it in.
struct DocumentMetadata {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
};

struct PdfOptions {
    PdfA level = PdfA::A2b;
    PdfPages pages = PdfPages::Jbig2;
    // Each page's QRB file inside the PDF as an associated file (PDF/A-3b).
    bool embedSources = false;
    // Tesseract's language names ("eng", "deu+eng"): an invisible text layer; none when empty.
    std::string ocrLanguage;
    OcrLayout ocrLayout = OcrLayout::Auto;
    // A folder for the recognised text, one UTF-8 file per document; none when empty.
    std::string textFolder;
    // Folders for the recognised pages as ALTO 4 and as hOCR, one file per document; none
    // when empty.
    std::string altoFolder;
    std::string hocrFolder;
    // Tesseract's own messages shown (-v); otherwise they go nowhere.
    bool ocrMessages = false;
};

// An Invalid failure for the text of --`option` (title, author, ...) unless both the
// information dictionary and the XMP can hold it alike: valid UTF-8 without control
// characters but tab and line feed (XML has no others, and reads a carriage return as a
// line feed) and without U+FFFE or U+FFFF (no characters of XML).
Outcome refuseMetadataText(const std::string& option, const std::string& text);

// Whether Tesseract can recognise `languages` here: an Invalid failure for a name that is
// not a list of languages or one whose data are not installed, naming the package.
Outcome checkOcrLanguages(const std::string& languages);

} // namespace qrbconv
