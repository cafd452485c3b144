#pragma once
// A symbol dictionary (ITU-T T.88, 6.5 and 7.4.2): the symbols by height class, each
// bitmap coded as a generic region (template 0, the nominal adaptive pixels, no typical
// prediction), every symbol exported.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qrbconv::jbig2 {

// The segment's data; `symbols` (1 black) sorted by height, then width.
std::vector<std::uint8_t> symbolDictionaryData(std::span<const qrb::Bitmap> symbols);

} // namespace qrbconv::jbig2
