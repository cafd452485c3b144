#pragma once
// A page's pixel values as CCITT Group 4 data, coded by libtiff: the one strip of a G4
// TIFF, which a PDF carries as it is behind /CCITTFaxDecode with /K -1.

#include "qrbconv/error.hpp"
#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <vector>

namespace qrbconv {

// The values as coded, 1 bits coded as black runs, rows in the page's order; the data
// end with the end-of-facsimile-block code.
Result<std::vector<std::uint8_t>> g4Strip(const CodedPage& page);

} // namespace qrbconv
