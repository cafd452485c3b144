#pragma once
// Making a bilevel image (1 = black) out of what a reader gave: as it is when it is
// bilevel already, by a threshold when asked, refused otherwise.

#include "qrbconv/error.hpp"
#include "qrbconv/page_image.hpp"

#include <optional>
#include <string>

namespace qrbconv {

// A Refused failure when an image of this size cannot become a QRB image (sides 1 to 65,535)
// or is too large to hold as grey levels.
Outcome refuseSize(std::uint64_t width, std::uint64_t height, const std::string& name);

// The image when every level is 0 or 255; nothing otherwise.
std::optional<qrb::Bitmap> pureBlackAndWhite(const GreyImage& grey);

// Levels below `threshold` become black.
qrb::Bitmap applyThreshold(const GreyImage& grey, unsigned threshold);

// The bilevel image of `source`: a grey one needs `threshold`, or it is refused.
Result<qrb::Bitmap> bilevelOf(SourceImage source, std::optional<unsigned> threshold, const std::string& name);

} // namespace qrbconv
