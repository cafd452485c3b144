#pragma once
// A text region (ITU-T T.88, 6.4 and 7.4.3) drawing a dictionary's symbols at their
// places over the whole page: arithmetic coded, no refinement, strips one row high, each
// place the symbol's bottom left corner, OR combination.

#include "formats/jbig2/page_symbols.hpp"

#include <cstdint>
#include <vector>

namespace qrbconv::jbig2 {

// The segment's data for a page of `width` x `height`; `page.places` sorted as
// pageSymbolsOf sorts them.
std::vector<std::uint8_t> textRegionData(std::uint32_t width, std::uint32_t height, const PageSymbols& page);

} // namespace qrbconv::jbig2
