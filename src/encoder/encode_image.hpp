#pragma once
// The public encode() with the mode choice open, for comparing choices.

#include "encoder/row_coder.hpp"
#include "qrb/encode.hpp"

namespace qrb {

EncodeResult encodeImage(const Bitmap& image, const EncodeOptions& options, ModeChoice choice);

} // namespace qrb
