#pragma once
// Reading a whole input file into memory; "-" reads standard input.

#include "qrbconv/error.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qrbconv {

// The name a message shows for an input or output path: "standard input" or
// "standard output" for "-".
std::string inputName(const std::string& path);
std::string outputName(const std::string& path);

// The file's bytes, or a CannotRead failure whose message names the file and the reason:
// "no such file", "is a folder", "cannot read: permission denied", ...
Result<std::vector<std::uint8_t>> readInput(const std::string& path);

} // namespace qrbconv
