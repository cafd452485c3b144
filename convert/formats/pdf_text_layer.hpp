#pragma once
// The invisible text of a page: each word drawn in render mode 3 (neither filled nor
// stroked) with the glyphless font, at its box, so that a reader finds the words where
// they are on the image.

#include "formats/pdf_document.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qrbconv {

// The content-stream operators for the words of a page `height` pixels high at `dpi`.
std::string textLayerOf(const std::vector<PdfWord>& words, std::uint32_t height, std::uint32_t dpi);

// The ToUnicode map of the glyphless font: each two-byte code is its own UTF-16 value.
std::string identityToUnicode();

} // namespace qrbconv
