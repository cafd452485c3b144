#pragma once
// A page's black pixels as symbols for lossless text coding: each connected component
// (8-connected) a glyph, glyphs equal pixel for pixel one symbol, so that drawing every
// symbol at its places gives back the page exactly. Components larger than a glyph are
// left to a generic region, as is every pixel of a page with too many symbols.

#include "formats/jbig2/generic_region.hpp"

#include "qrb/bitmap.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qrbconv::jbig2 {

// A place of a symbol: its top left pixel on the page.
struct SymbolPlace {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t symbol;
};

struct PageSymbols {
    // 1 black; in the order a dictionary codes them: by height, then by width.
    std::vector<qrb::Bitmap> symbols;
    std::vector<SymbolPlace> places;  // by bottom row, then by left column
    // The pixels no symbol holds, 1 black, the page's size; none when every pixel is in
    // a symbol.
    std::optional<qrb::Bitmap> rest;
};

// The largest side of a component taken as a glyph.
inline constexpr std::uint32_t kLargestGlyph = 256;

// The page's symbols; nothing when its black pixels make more than `maxRuns` runs, the
// mark of a picture, whose dots would not pay as symbols, and which would take memory to
// match.
std::optional<PageSymbols> pageSymbolsOf(const GenericSource& source, std::size_t maxRuns);

} // namespace qrbconv::jbig2
