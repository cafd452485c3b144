#pragma once
// The encoder behind qrb_encode(), with the mode choice open for comparing choices. The
// bitmap's values are coded as they are: options.values is the C API's to apply.

#include "encoder/row_coder.hpp"
#include "qrb/encode.hpp"

namespace qrb {

EncodeResult encodeImage(const Bitmap& image, const EncodeOptions& options, ModeChoice choice);

} // namespace qrb
