#pragma once
// The one frame of a QRB file: its decoded page, read-only, so that any thread may copy
// from it.

#include "page/decoded_page.hpp"

#include <wincodec.h>

#include <memory>

namespace qrbwic {

// A new frame over `page` with one reference, or null when memory is short.
IWICBitmapFrameDecode* newFrame(std::shared_ptr<const DecodedPage> page, double dpi);

} // namespace qrbwic
