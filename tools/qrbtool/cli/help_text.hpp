#pragma once
// The --help text of qrbtool and of each of its commands.

#include <string>

namespace qrbtool {

enum class Command { Overview, Info, Convert, Encode, Bench };

std::string helpText(Command command);

} // namespace qrbtool
