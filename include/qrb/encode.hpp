#pragma once
// Writing a bilevel image as a QRB file.

#include "qrb/bitmap.hpp"
#include "qrb/export.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qrb {

struct EncodeOptions {
    // Which pixel value is black; the bitmap's values are coded as they are.
    bool oneIsBlack = true;
    // The bitmap is the page as it is seen, top row first. Code 1 stores its rows
    // top-down; code 4 stores them bottom-up, so that decoding upright gives the bitmap
    // back either way.
    std::uint32_t orientation = 1;
    // 0: no synthesis flags and no line-end carry of VL modes; 1: VL modes at the line end
    // are carried; any other value also puts a synthesis flag bit at the start of each row
    // pair. 0 is the best lossless setting: on text and dithered pages the flag bits cost
    // more than the exactly synthesised rows save.
    std::uint16_t modeWord = 0;
    // Wide run chunks (runs up to 32,767) even when narrow ones (up to 4,095) would do.
    // Wide chunks are chosen by themselves when a run needs them.
    bool wideRuns = false;
    // Lossy: send every row pair as its second row only, letting the decoder synthesise
    // the first. Needs a ModeWord with synthesis flags.
    bool synthesiseAll = false;
};

enum class EncodeStatus {
    Ok,
    BadSize,        // width or height outside 1 to 65,535, or the bitmap's rows too short
    BadOptions,     // an orientation other than 1 or 4, or synthesiseAll without flag bits
    Unexpressible,  // the image needs a run longer than the format can code
};

struct EncodeResult {
    EncodeStatus status = EncodeStatus::Ok;
    std::string message;              // what went wrong, for a person
    std::vector<std::uint8_t> file;   // the complete QRB file when status is Ok
    std::uint64_t differingPixels = 0;  // with synthesiseAll: pixels the decoder will get wrong
    std::uint32_t synthesisedPairs = 0; // row pairs sent as their second row only
};

QRB_API EncodeResult encode(const Bitmap& image, const EncodeOptions& options = {});

} // namespace qrb
