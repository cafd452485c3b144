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

// A QRB input read whole, taking care with what may be no file: one `found` in a folder
// must be a regular file (opened without waiting, so that a pipe put in its place is
// refused, never waited on); a pipe, a device or standard input is read no further than
// 24 bytes that are not a QRB header, nor past what its header's page could need. A
// CannotRead failure names the file.
Result<std::vector<std::uint8_t>> readQrbInput(const std::string& path, bool found = false);

} // namespace qrbconv
