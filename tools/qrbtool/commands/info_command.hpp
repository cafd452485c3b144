#pragma once
// qrbtool info: what each file says about itself.

#include "cli/exit_status.hpp"

#include <span>
#include <string>

namespace qrbtool {

ExitStatus runInfo(std::span<const std::string> args);

} // namespace qrbtool
