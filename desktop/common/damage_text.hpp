#pragma once
// What the image loaders tell the user of a damaged file, or of a page they refuse, in one
// wording for GTK, Qt, ImageMagick and libvips.

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <string>

namespace qrb::desktop {

// "QRB coded data end early: 120 of 368 rows recovered, the last perhaps in part": the
// library's words.
std::string damageText(const DecodeResult& result);

// "the file is not a QRB file", "the file is shorter than a QRB header".
std::string notQrbText(const Description& description);

// "QRB image of 0 x 368 pixels has nothing to show".
std::string emptyText(const FileInfo& info);

// "QRB image of 65535 x 65535 pixels is more than the 1073741824 pixels that are decoded;
// nothing decoded": past qrb::kDefaultMaxPixels.
std::string tooLargeText(const FileInfo& info);

} // namespace qrb::desktop
