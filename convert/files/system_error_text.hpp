#pragma once
// Short, plain phrases for the system errors a person meets when reading and writing files.

#include <string>

namespace qrbconv {

// "disk full", "permission denied", ... for an errno value.
std::string systemErrorText(int error);

} // namespace qrbconv
