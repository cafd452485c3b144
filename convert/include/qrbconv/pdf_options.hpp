#pragma once
// What a PDF (and, for the names, a TIFF document) says besides its pages: the PDF/A
// level, the document's metadata, the sources embedded, the text layer.

#include "qrbconv/error.hpp"

#include <optional>
#include <string>

namespace qrbconv {

// PDF/A-1b (PDF 1.4), 2b and 3b (PDF 1.7, 3b with associated files); None: a plain PDF.
enum class PdfA { None, A1b, A2b, A3b };

// "2b"; nothing for another name.
std::optional<PdfA> pdfaNamed(const std::string& name);

// How a PDF page's image is coded: lossless JBIG2 (the default, generic region coding) or
// CCITT Group 4.
enum class PdfPages { Jbig2, G4 };

// "jbig2" or "g4"; nothing for another name.
std::optional<PdfPages> pdfPagesNamed(const std::string& name);

// In the PDF's information dictionary and its XMP; the title also a TIFF's DocumentName.
// Each valid UTF-8 (checked where the text comes in).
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
    // A folder for the recognised text, one UTF-8 file per document; none when empty.
    std::string textFolder;
};

// Whether Tesseract can recognise `languages` here: an Invalid failure for a name that is
// not a list of languages or one whose data are not installed, naming the package.
Outcome checkOcrLanguages(const std::string& languages);

} // namespace qrbconv
