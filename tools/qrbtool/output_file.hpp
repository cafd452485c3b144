#pragma once
// Writing an output file so that no half-written file is ever left in its place: the bytes
// go to an unnamed file (or, where there are none, a hidden one) in the target's folder,
// which gets the target's name only once everything is written and flushed. Replacing an
// existing file passes through a part file named by part_files.hpp. "-" writes
// standard output; a target that exists and is not a regular file (a device, a pipe) is
// written directly.

#include "failure.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace qrbtool {

// A CannotWrite failure names the output and the reason ("disk full", "permission denied",
// "no such folder: out").
Outcome writeOutput(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace qrbtool
