#pragma once
// What a PDF page is made of besides its image: its name, its source as an associated
// file, its recognised text; and a single page's PDF.

#include "formats/pdf_document.hpp"
#include "qrbconv/page.hpp"

#include <string>

namespace qrbconv {

// "scan-17" for "scans/scan-17.qrb": a document's name from its path; empty for "-".
std::string pageNameOf(const std::string& path);

// A page's label, outline entry and TIFF PageName: its source's name below the folder it
// was found in without the extension ("1998/scan-17"); "" for standard input. `name`
// empty: from the path's base name.
std::string pageLabelOf(const std::string& path, const std::string& name);

// The name a page's source goes by in what is written of it: `name` (its path below its
// folder), else the path's base name; "standard-input.qrb" for "-".
std::string sourceNameOf(const std::string& path, const std::string& name);

// The Filespec dictionary of a source: its name (`name`, below its folder; empty: the
// path's base name), size, modification time and MD5.
Result<PdfSource> pdfSourceOf(const std::string& path, const std::string& name, std::span<const std::uint8_t> bytes);

PdfSettings pdfSettingsOf(const PageOptions& options);

// Recognised text (a document's pages apart by form feeds, or their markup) written to its
// planned side output `path`, through no link below `within`.
Outcome writeRecognisedText(const std::string& path, const std::string& within, const std::string& text);

// The page as a PDF of one page, with its text layer, its source and its name as asked.
Result<std::vector<std::uint8_t>> writePdfOfPage(const DecodedPage& page, const PageSourceFile& source,
                                                 const std::string& name, const PageOptions& options);

} // namespace qrbconv
