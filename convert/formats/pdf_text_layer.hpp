#pragma once
// The invisible text of a page: a text object a line in render mode 3 (neither filled
// nor stroked) with the glyphless font, each word at its box and real spaces between them,
// so that a reader finds the words where they are on the image and apart.

#include "formats/pdf_document.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qrbconv {

// The glyphless font's ascent in thousandths of an em, its descent the rest of the em: a
// line's band, from its tall letters to its baseline, is that much of the font's size, so
// that a reader's box of a word reaches from the top of the tall letters to below the
// descenders, as for a real font.
inline constexpr int kGlyphlessAscent = 750;

// The content-stream operators for the lines of a page `height` pixels high at `dpi`, in
// their order.
std::string textLayerOf(const std::vector<PdfLine>& lines, std::uint32_t height, std::uint32_t dpi);

// The ToUnicode map of the glyphless font: each two-byte code is its own UTF-16 value.
std::string identityToUnicode();

} // namespace qrbconv
