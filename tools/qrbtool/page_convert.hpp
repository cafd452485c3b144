#pragma once
// One QRB page decoded and written as an image file in memory: the conversion that
// `qrbtool convert` runs for each input and that the Python package's archive tasks run
// on their workers, so that both give the same bytes.

#include "failure.hpp"
#include "image_format.hpp"

#include "qrb/decode.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qrbtool {

struct PageOptions {
    ImageFormat format = ImageFormat::Png;
    // Damaged input still gives an image: the recovered rows, the rest white.
    bool keepPartial = false;
};

struct ConvertedPage {
    std::vector<std::uint8_t> image;  // the output file's bytes
    qrb::DecodeResult decoded;
    // With keepPartial, a damaged input: what went wrong ("...: coded data end early: 97
    // of 368 rows recovered"); the image holds what was recovered.
    Outcome damage;
};

// `name` is the input as messages show it. A failure when there is nothing to write: not
// QRB, empty, out of memory, or damaged without keepPartial.
Result<ConvertedPage> convertPage(std::span<const std::uint8_t> qrbFile, const std::string& name,
                                  const PageOptions& options);

} // namespace qrbtool
