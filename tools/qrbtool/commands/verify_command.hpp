#pragma once
// qrbtool verify: every file decoded in full and judged, nothing written.

#include "cli/exit_status.hpp"

#include <span>
#include <string>

namespace qrbtool {

ExitStatus runVerify(std::span<const std::string> args);

} // namespace qrbtool
