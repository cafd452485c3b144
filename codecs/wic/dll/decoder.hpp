#pragma once
// The QRB bitmap decoder: one file, one frame.

#include <wincodec.h>

namespace qrbwic {

// A new decoder with one reference, or null when memory is short.
IWICBitmapDecoder* newDecoder();

} // namespace qrbwic
