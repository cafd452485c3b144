#pragma once
// The text a PDF says about itself: dates, lengths in points, the XMP packet of a PDF/A
// file.

#include "qrbconv/pdf_options.hpp"
#include "qrbconv/utf8.hpp"

#include <cstdint>
#include <string>

namespace qrbconv {

// "612", "-3.25": a number to `places` decimal places, without trailing zeros.
std::string pdfNumber(double value, int places);
// "612", "206.4": points (1/72 inch) for `pixels` at `dpi`, to four places.
std::string pdfPoints(std::uint32_t pixels, std::uint32_t dpi);

// "D:20261224223000Z": a time in seconds since 1970, in UTC.
std::string pdfDate(std::int64_t seconds);
// "2026-12-24T22:30:00Z", the same time as XMP writes it.
std::string xmpDate(std::int64_t seconds);

// Text as XML character data or an attribute's value: markup escaped, the control
// characters XML cannot hold left out.
std::string xmlEscaped(const std::string& text);

// The XMP packet: PDF/A identification, title, author, subject, keywords, producer and
// creator tool, the dates: the document information's values, as PDF/A wants them.
std::string xmpOf(PdfA level, const DocumentMetadata& metadata, const std::string& tool, std::int64_t created);


} // namespace qrbconv
