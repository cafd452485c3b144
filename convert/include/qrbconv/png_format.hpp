#pragma once
// PNG through libpng: 1-bit greyscale out, black and white as the page's polarity says;
// any PNG in, as grey levels (alpha composited on white) or, when every pixel is pure
// black or white, as a bilevel image.

#include "qrbconv/error.hpp"
#include "qrbconv/page_image.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbconv {

Result<std::vector<std::uint8_t>> writePng(const CodedPage& page);

// `name` is the input as messages show it.
Result<SourceImage> readPng(std::span<const std::uint8_t> file, const std::string& name);

} // namespace qrbconv
