#pragma once
// qrbtool convert: QRB files to PNG, TIFF or PBM, one or a batch.

#include "cli/exit_status.hpp"

#include <span>
#include <string>

namespace qrbtool {

ExitStatus runConvert(std::span<const std::string> args);

} // namespace qrbtool
