#pragma once
// The images the format writers take and the format readers give.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

// What a TIFF page says of where it comes from: DocumentName, PageName and DateTime, each
// left out when empty or negative.
struct PageNames {
    std::string document;  // the document's title, else the output's name
    std::string page;      // the source file's name, without its folder and extension
    std::int64_t made = -1;  // seconds since 1970
};

// A decoded QRB page on its way out: pixel values as coded, with what the header says
// about them.
struct CodedPage {
    const qrb::Bitmap& pixels;
    bool oneIsBlack = true;
    // Where the rows stand, as TIFF's Orientation: 1 when the first row is the top of the
    // page (an upright decode), 4 when it is the bottom.
    std::uint32_t orientation = 1;
    std::uint32_t dpi = 0;  // dots per inch; 0 when not known
    PageNames names = {};
};

// The resolution a PDF page is sized by when none is given.
constexpr std::uint32_t kDefaultDpi = 300;
// The highest resolution a conversion records.
constexpr std::uint32_t kMaxDpi = 100000;

// Eight-bit grey levels, 0 black to 255 white, one byte per pixel, rows `width` apart.
struct GreyImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> levels;
};

// An image read from PNG, TIFF or PBM, upright (top row first). A bilevel input arrives as
// `black` (1 = black); any other as `grey`.
struct SourceImage {
    std::optional<qrb::Bitmap> black;
    GreyImage grey;
};

// A copy of one row with the values inverted or not, and the bits past the width cleared.
void copyRow(std::span<const std::uint8_t> row, std::uint32_t width, bool invert, std::uint8_t* out);

} // namespace qrbconv
