#pragma once
// PDF through libqpdf: one page per image, each page a single image XObject of JBIG2 or
// CCITT Group 4 data that fills it, sized by the resolution, with an invisible text layer when
// words are given. PDF/A-1b, 2b (the default) or 3b: XMP metadata consistent with the
// document information, a grey output intent, every font embedded; 3b may carry each
// page's source as an associated file. Page labels and an outline name each page by its
// source. The dates are SOURCE_DATE_EPOCH's when that is set, and the /ID is made from the
// content, so that the same pages then give the same bytes.

#include "qrbconv/error.hpp"
#include "qrbconv/output_sink.hpp"
#include "qrbconv/page_image.hpp"
#include "qrbconv/pdf_options.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

// A word of the text layer: UTF-8, at its box in pixels from the top left of the page.
struct PdfWord {
    std::string text;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
};

// A line of the text layer: the band its letters stand in, from the top of the tall ones
// to the baseline, in pixels from the top of the page, and its words in order.
struct PdfLine {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    std::vector<PdfWord> words;
};

// A source embedded as the page's associated file: what its Filespec dictionary says.
struct PdfSource {
    std::string name;             // the file's name, without folders
    std::uint64_t size = 0;
    std::int64_t modified = 0;    // seconds since 1970
    std::array<std::uint8_t, 16> md5{};
};

// What a page's dictionary needs before its data exist.
struct PdfPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool oneIsBlack = true;  // of the values the image codes
    std::string label;       // its page label and outline entry; none when empty
    std::optional<PdfSource> source;
    PdfPages coding = PdfPages::Jbig2;  // how its image is coded
};

// A page's image as the PDF carries it: a JBIG2 stream (jbig2PageStream's, black as 1)
// or a G4 strip (g4Strip's, the values as coded).
struct PdfImage {
    PdfPages coding = PdfPages::Jbig2;
    std::vector<std::uint8_t> data;
};

// The page coded as `coding` asks.
Result<PdfImage> pdfImageOf(const CodedPage& page, PdfPages coding);

// A page's data: its image and its lines of words in reading order.
struct PdfPageContent {
    PdfImage image;
    std::vector<PdfLine> lines;
};

struct PdfSettings {
    std::uint32_t dpi = kDefaultDpi;
    PdfA level = PdfA::A2b;
    DocumentMetadata metadata;
    bool textLayer = false;  // pages carry the glyphless font and their words
};

// The content of the page at an index, asked for while the file is written, page after
// page, so that only a few pages are in memory at a time. It must not throw; whatever it
// returns for a page it must return again if asked twice.
using PdfPageData = std::function<std::shared_ptr<const PdfPageContent>(std::size_t index)>;
// The bytes of the source of the page at an index (when the page has one).
using PdfSourceData = std::function<std::vector<std::uint8_t>(std::size_t index)>;

// Written into the sink as qpdf goes, each page's data asked for just before they are
// written: memory holds the pages' small objects and a page's data.
Outcome writePdf(std::span<const PdfPage> pages, const PdfSettings& settings, const PdfPageData& data,
                 const PdfSourceData& sources, OutputSink& sink);

// A PDF of one page in memory.
Result<std::vector<std::uint8_t>> writePdfInMemory(const PdfPage& page, const PdfSettings& settings,
                                                   const PdfPageContent& content,
                                                   const std::vector<std::uint8_t>& source);

// A PDF/A-2b of the one page with its title, nothing else (dpi 0 takes the default).
Result<std::vector<std::uint8_t>> writePdfPage(const CodedPage& page, const std::string& title);

} // namespace qrbconv
