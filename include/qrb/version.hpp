#pragma once

namespace qrb {
inline constexpr const char* kVersion = "0.1.0";
}
