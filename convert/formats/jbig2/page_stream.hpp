#pragma once
// A page as the JBIG2 stream a PDF image carries behind /JBIG2Decode: its page
// information and one generic region holding every pixel, lossless, with the adaptive
// template pixels that pay for the page.

#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <vector>

namespace qrbconv {

// Black as JBIG2's 1, whichever value the page codes black.
std::vector<std::uint8_t> jbig2PageStream(const CodedPage& page);

} // namespace qrbconv
