#pragma once
// qrbtool bench: decoding speed of files held in memory.

#include "cli/exit_status.hpp"

#include <span>
#include <string>

namespace qrbtool {

ExitStatus runBench(std::span<const std::string> args);

} // namespace qrbtool
