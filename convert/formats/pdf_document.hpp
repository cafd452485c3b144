#pragma once
// PDF through libqpdf: one page per image, each page a single image XObject of CCITT
// Group 4 data that fills it, sized by the resolution; Producer and CreationDate (and a
// title when given) in the document information. CreationDate is SOURCE_DATE_EPOCH's
// time when that is set, and the /ID is made from the content, so that the same pages
// then give the same bytes.

#include "qrbconv/error.hpp"
#include "qrbconv/output_sink.hpp"
#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

// What a page's dictionary needs before its data exist.
struct PdfPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool oneIsBlack = true;  // of the values the G4 data code
};

struct PdfSettings {
    std::uint32_t dpi = kDefaultDpi;
    std::string title;  // none when empty
};

// The G4 data of the page at an index (g4Strip's), asked for while the file is written,
// page after page, so that only one page is in memory at a time. It must not throw;
// whatever it returns for a page it must return again if asked twice.
using PdfPageData = std::function<std::vector<std::uint8_t>(std::size_t index)>;

// Written into the sink as qpdf goes, each page's data asked for just before they are
// written: memory holds the pages' small objects and one page's data.
Outcome writePdf(std::span<const PdfPage> pages, const PdfSettings& settings, const PdfPageData& data,
                 OutputSink& sink);

// A PDF of the one page; dpi 0 takes the default.
Result<std::vector<std::uint8_t>> writePdfPage(const CodedPage& page, const std::string& title);

} // namespace qrbconv
