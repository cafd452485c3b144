#pragma once
// The units a PDF/A page is measured in. Every PDF/A level keeps a page's sides within 3 to
// 14,400 units (the implementation limits it inherits). A page drawn at its resolution in
// points that falls outside them is measured in larger or smaller units instead, with the
// page's UserUnit (PDF 1.6, so PDF/A-2 and 3) keeping its size on paper; PDF/A-1 and pages
// no unit fits (a side over 4,800 times the other) are refused.

#include "formats/pdf_document.hpp"

#include <cstdint>
#include <string>

namespace qrbconv {

struct PdfPageUnits {
    std::uint32_t dpi = kDefaultDpi;  // the page's pixels per unit of 1/72 inch, times 72
    std::string userUnit;             // the UserUnit to write; empty when 1
};

// A Refused failure naming the page's size when it cannot be PDF/A.
Result<PdfPageUnits> pdfPageUnitsOf(const PdfPage& page, const PdfSettings& settings);

} // namespace qrbconv
