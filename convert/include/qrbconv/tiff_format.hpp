#pragma once
// TIFF through libtiff: bilevel pages out with CCITT Group 4 compression, the coded
// values kept and PhotometricInterpretation, Orientation and the resolution set from the
// page; in, the first page of any TIFF libtiff reads.

#include "qrbconv/error.hpp"
#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <optional>
#include <tiffio.h>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

Result<std::vector<std::uint8_t>> writeTiff(const CodedPage& page);

// A page of a multi-page TIFF: PageNumber's two values, from 0.
struct TiffPageNumber {
    std::uint32_t index = 0;
    std::uint32_t count = 0;
};

// Writes `page` as the next directory of `tiff`, as writeTiff does, with PageNumber when
// given; false when libtiff fails (its message is the file's).
bool writeTiffPage(TIFF* tiff, const CodedPage& page, std::optional<TiffPageNumber> number);

// A page already coded as G4 (g4Strip's data for `page`'s shape and values) written as
// the next directory; `page.pixels` gives only the width and height.
struct TiffCodedShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool oneIsBlack = true;
    std::uint32_t orientation = 1;
    std::uint32_t dpi = 0;
    PageNames names;
};
bool writeTiffG4Page(TIFF* tiff, const TiffCodedShape& shape, std::span<const std::uint8_t> g4,
                     std::optional<TiffPageNumber> number);

// `name` is the input as messages show it.
Result<SourceImage> readTiff(std::span<const std::uint8_t> file, const std::string& name);

} // namespace qrbconv
