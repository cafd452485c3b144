#pragma once
// A page as the JBIG2 stream a PDF image carries behind /JBIG2Decode, lossless: its page
// information, then either one generic region holding every pixel, with the adaptive
// template pixels that pay for the page, or the page's glyphs as a symbol dictionary and
// a text region placing them (with a generic region for larger components), whichever is
// smaller.

#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <vector>

namespace qrbconv {

// Black as JBIG2's 1, whichever value the page codes black.
std::vector<std::uint8_t> jbig2PageStream(const CodedPage& page);

// Each of the two ways alone, whatever their sizes.
std::vector<std::uint8_t> jbig2GenericStream(const CodedPage& page);
std::vector<std::uint8_t> jbig2SymbolStream(const CodedPage& page);

} // namespace qrbconv
