#pragma once
// The QRB library: describe, decode and encode compressed bitonal images.

#include "qrb/bitmap.hpp"
#include "qrb/decode.hpp"
#include "qrb/encode.hpp"
#include "qrb/info.hpp"
#include "qrb/limits.hpp"
#include "qrb/version.hpp"
