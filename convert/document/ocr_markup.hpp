#pragma once
// The recognised pages as ALTO 4 and as hOCR (XHTML), for digital libraries: Tesseract's
// own markup of each page inside a document of this system's making, so that the
// namespace, the source named and a page without text are the same whatever Tesseract's
// version writes around its pages.

#include "qrbconv/error.hpp"
#include "qrbconv/pdf_options.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrbconv {

// A page whose ALTO and hOCR are asked for: its place in the document from 0 and its
// source's name, as the hOCR names the page's image.
struct MarkupPage {
    std::size_t index = 0;
    std::string image;
};

// One page's ALTO <Page> and hOCR ocr_page element.
struct PageMarkup {
    std::string alto;
    std::string hocr;
};

// The markup of a page of `width` by `height` pixels without text (a picture, a page OCR
// could not run on).
PageMarkup blankPageMarkup(std::uint32_t width, std::uint32_t height, const MarkupPage& page);

// A name as XML holds it: bytes that are not UTF-8 replaced, markup and quotes escaped.
std::string xmlName(const std::string& name);

// The whole documents, `source` the input as the description names it.
std::string altoDocument(const std::string& source, const std::vector<PageMarkup>& pages);
std::string hocrDocument(const std::string& source, const std::vector<PageMarkup>& pages);

// Both written to their planned side outputs (none when a path is empty), through no
// link below the folders `options` names for them.
Outcome writePageMarkup(const std::string& alto, const std::string& hocr, const PdfOptions& options,
                        const std::string& source, const std::vector<PageMarkup>& pages);

} // namespace qrbconv
