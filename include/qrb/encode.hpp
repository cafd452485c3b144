#pragma once
// Writing a bilevel image as a QRB file. Header-only, over the C API of qrb/qrb.h.

#include "qrb/bitmap.hpp"
#include "qrb/decode.hpp"
#include "qrb/qrb.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace qrb {

struct EncodeOptions {
    // Which pixel value is black in the file.
    bool oneIsBlack = true;
    // What the bitmap's values mean, as in DecodeOptions: AsCoded codes them as they are
    // (oneIsBlack says which is black); BlackIsOne has 1 black and 0 white, and the library
    // turns them to the file's polarity.
    PixelValues values = PixelValues::AsCoded;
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

inline EncodeResult encode(const Bitmap& image, const EncodeOptions& options = {})
{
    EncodeResult result;
    if (image.bits.size() < std::size_t{image.stride} * image.height || image.stride < (image.width + 7) / 8) {
        result.status = EncodeStatus::BadSize;
        result.message = "the bitmap's rows are shorter than its width";
        return result;
    }
    qrb_encode_options asked;
    qrb_encode_defaults(&asked);
    asked.one_is_black = options.oneIsBlack ? 1 : 0;
    asked.orientation = options.orientation;
    asked.mode_word = options.modeWord;
    asked.wide_runs = options.wideRuns ? 1 : 0;
    asked.synthesise_all = options.synthesiseAll ? 1 : 0;
    asked.flags = options.values == PixelValues::BlackIsOne ? QRB_ENCODE_BLACK_IS_ONE : 0u;
    std::uint8_t* file = nullptr;
    std::size_t size = 0;
    qrb_encode_result outcome;
    const qrb_status status =
        qrb_encode(image.bits.data(), image.width, image.height, image.stride, &asked, &file, &size, &outcome);
    switch (status) {
    case QRB_OK:
        result.file.assign(file, file + size);
        qrb_free(file);
        result.differingPixels = outcome.differing_pixels;
        result.synthesisedPairs = outcome.synthesised_pairs;
        return result;
    case QRB_BAD_SIZE:
    case QRB_BAD_ARGUMENT:
        result.status = EncodeStatus::BadSize;
        break;
    case QRB_BAD_OPTIONS:
        result.status = EncodeStatus::BadOptions;
        break;
    case QRB_NO_MEMORY:
        throw std::bad_alloc();
    default:
        result.status = EncodeStatus::Unexpressible;
        break;
    }
    result.message = outcome.message;
    return result;
}

} // namespace qrb
