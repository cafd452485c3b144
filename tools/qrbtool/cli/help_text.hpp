#pragma once
// The --help text of qrbtool and of each of its commands.

#include "cli/options.hpp"

#include "cli/options.hpp"

#include <string>

namespace qrbtool {

std::string helpText(Command command);

} // namespace qrbtool
