#pragma once
// qrbtool encode: a PNG, TIFF or PBM image to a QRB file.

#include "cli/exit_status.hpp"

#include <span>
#include <string>

namespace qrbtool {

ExitStatus runEncode(std::span<const std::string> args);

} // namespace qrbtool
