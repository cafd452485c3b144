#pragma once
// PBM, written and read directly: binary P4 out; P4 and plain P1 in. 1 is black.

#include "qrbconv/error.hpp"
#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

std::vector<std::uint8_t> writePbm(const CodedPage& page);

// `name` is the input as messages show it.
Result<SourceImage> readPbm(std::span<const std::uint8_t> file, const std::string& name);

} // namespace qrbconv
