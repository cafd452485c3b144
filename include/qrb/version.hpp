#pragma once
// The library's version for C++, from qrb/version.h.

#include "qrb/version.h"

namespace qrb {
inline constexpr const char* kVersion = QRB_VERSION_STRING;
}
