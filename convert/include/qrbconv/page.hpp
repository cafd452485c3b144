#pragma once
// One QRB page decoded and written as an image file in memory: what every conversion of
// a file (file_convert.hpp) and of a document (document.hpp) is made of.

#include "qrbconv/error.hpp"
#include "qrbconv/format.hpp"
#include "qrbconv/page_image.hpp"
#include "qrbconv/pdf_options.hpp"
#include "qrbconv/pixel_limit.hpp"

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

struct PageOptions {
    ImageFormat format = ImageFormat::Png;
    // Damaged input still gives an image: the recovered rows, the rest white.
    bool keepPartial = false;
    // Rows in the order the file codes them, TIFF carrying the file's orientation code;
    // otherwise the page upright, TIFF with Orientation 1.
    bool codedOrder = false;
    // Dots per inch: a PDF page's size and the resolution PNG and TIFF record. 0: not
    // known, QRB files carry none; PDF then takes kDefaultDpi and PNG and TIFF say nothing.
    std::uint32_t dpi = 0;
    // A PDF's information and XMP; the title also a TIFF's DocumentName.
    DocumentMetadata metadata;
    PdfOptions pdf;
    // A header claiming more pixels is refused before any pixel memory is taken (0: no limit).
    std::uint64_t maxPixels = kDefaultMaxPixels;
    // Each output read back and compared with the page before it gets its name
    // (page_proof.hpp).
    bool prove = true;
};


struct ConvertedPage {
    std::vector<std::uint8_t> image;  // the output file's bytes
    qrb::DecodeResult decoded;
    // With keepPartial, a damaged input: what went wrong ("...: coded data end early: 97
    // of 368 rows recovered"); the image holds what was recovered.
    Outcome damage;
};

// A page decoded as the options ask, before it becomes a file.
struct DecodedPage {
    qrb::Bitmap pixels;
    qrb::FileInfo info;
    qrb::DecodeResult decoded;
    Outcome damage;  // as ConvertedPage's
};

// `name` is the input as messages show it. A failure when there is nothing to write: not
// QRB, empty, out of memory, or damaged without keepPartial.
Result<DecodedPage> decodePage(std::span<const std::uint8_t> qrbFile, const std::string& name,
                               const PageOptions& options);

// The decoded page as the writers take it; `names` for a TIFF page.
CodedPage codedPageOf(const DecodedPage& page, const PageOptions& options, PageNames names = {});

// The file a page comes from, for what an output says of its source: its path (or "-")
// and its bytes.
struct PageSourceFile {
    std::string path;
    std::span<const std::uint8_t> bytes;
    // Its path below the folder it was found in (a file given: its name): the embedded
    // file's name and the page's label. Empty: from `path`.
    std::string name = {};
    // With OCR: the side output the recognised text goes to (none when empty), written
    // through no link below `textWithin`.
    std::string textOutput = {};
    std::string textWithin = {};
    // Where lines for the page's report go (a page OCR could not read); none: not kept.
    std::vector<std::string>* warnings = nullptr;
    // With OCR: the side outputs of the page as ALTO and as hOCR (none when empty), written
    // through no link below the folders the options name for them.
    std::string altoOutput = {};
    std::string hocrOutput = {};
};

// The decoded page written in options.format, as a file in memory.
Result<std::vector<std::uint8_t>> writePage(const DecodedPage& page, const PageSourceFile& source,
                                            const std::string& name, const PageOptions& options);

// decodePage, then the page written in options.format; a PDF has the one page.
Result<ConvertedPage> convertPage(std::span<const std::uint8_t> qrbFile, const std::string& name,
                                  const PageOptions& options);

} // namespace qrbconv
