#pragma once
// TIFF through libtiff: one bilevel page out with CCITT Group 4 compression, the coded
// values kept and PhotometricInterpretation and Orientation set from the page; in, the
// first page of any TIFF libtiff reads.

#include "failure.hpp"
#include "page_image.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbtool {

Result<std::vector<std::uint8_t>> writeTiff(const CodedPage& page);

// `name` is the input as messages show it.
Result<SourceImage> readTiff(std::span<const std::uint8_t> file, const std::string& name);

} // namespace qrbtool
