#include "capi/status.hpp"
#include "encoder/encode_image.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

qrb::EncodeOptions optionsOf(const qrb_encode_options& options)
{
    qrb::EncodeOptions to;
    to.oneIsBlack = options.one_is_black != 0;
    to.orientation = options.orientation;
    // A ModeWord is 16 bits; a larger value is refused rather than cut.
    to.modeWord = static_cast<std::uint16_t>(options.mode_word);
    to.wideRuns = options.wide_runs != 0;
    to.synthesiseAll = options.synthesise_all != 0;
    return to;
}

// Options a later version adds take reserved words; one this library does not know is
// refused, not ignored.
bool knownOptions(const qrb_encode_options& options)
{
    return options.mode_word <= 0xFFFF && (options.flags & ~QRB_ENCODE_BLACK_IS_ONE) == 0 &&
           std::all_of(std::begin(options.reserved), std::end(options.reserved),
                       [](std::uint32_t word) { return word == 0; });
}

void say(qrb_encode_result& result, const std::string& message)
{
    std::snprintf(result.message, sizeof result.message, "%s", message.c_str());
}

// Encodes into `file`, the library's result. QRB_OK, or why not, with the message.
qrb_status encodeBitmap(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                        const qrb_encode_options* given, std::vector<std::uint8_t>& file, qrb_encode_result& result)
{
    qrb_encode_options options;
    qrb_encode_defaults(&options);
    if (given != nullptr) {
        options = *given;
    }
    if (!knownOptions(options)) {
        say(result, "an option this library does not know (a reserved word, a flag or a ModeWord past 16 bits)");
        return QRB_BAD_OPTIONS;
    }
    if (width == 0 || height == 0 || width > QRB_MAX_SIDE || height > QRB_MAX_SIDE) {
        say(result, "width and height must be 1 to 65,535 pixels, not " + std::to_string(width) + " x " +
                        std::to_string(height));
        return QRB_BAD_SIZE;
    }
    const std::size_t rowBytes = (std::size_t{width} + 7) / 8;
    const std::size_t from = stride == 0 ? rowBytes : stride;
    if (pixels == nullptr || from < rowBytes || from > std::numeric_limits<std::size_t>::max() / height) {
        say(result, pixels == nullptr ? "no pixels" : "rows closer than the width allows");
        return QRB_BAD_ARGUMENT;
    }
    // The library's own copy, turned to the file's polarity when the caller's 1 is black.
    const bool invert = (options.flags & QRB_ENCODE_BLACK_IS_ONE) != 0 && options.one_is_black == 0;
    qrb::Bitmap image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * from;
        if (invert) {
            std::transform(row, row + rowBytes, image.row(y).data(),
                           [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); });
        } else {
            std::memcpy(image.row(y).data(), row, rowBytes);
        }
    }
    qrb::EncodeResult encoded = qrb::encodeImage(image, optionsOf(options), qrb::ModeChoice::Costed);
    if (encoded.status != qrb::EncodeStatus::Ok) {
        say(result, encoded.message);
        return qrb::capi::statusOf(encoded.status);
    }
    result.differing_pixels = encoded.differingPixels;
    result.synthesised_pairs = encoded.synthesisedPairs;
    file = std::move(encoded.file);
    return QRB_OK;
}

// Runs one encode call: the result cleared, the body guarded, the status written.
template <typename Body>
qrb_status encodeCall(qrb_encode_result* result, Body&& body)
{
    qrb_encode_result local{};
    qrb_encode_result& out = result != nullptr ? *result : local;
    out = qrb_encode_result{};
    const qrb_status status = qrb::capi::guarded([&] { return body(out); });
    out.status = status;
    if (status != QRB_OK && out.message[0] == '\0') {
        say(out, qrb_status_text(status));
    }
    return status;
}

} // namespace

extern "C" {

void qrb_encode_defaults(qrb_encode_options* options)
{
    if (options == nullptr) {
        return;
    }
    const qrb::EncodeOptions defaults;
    *options = qrb_encode_options{};
    options->one_is_black = defaults.oneIsBlack ? 1 : 0;
    options->orientation = defaults.orientation;
    options->mode_word = defaults.modeWord;
    options->wide_runs = defaults.wideRuns ? 1 : 0;
    options->synthesise_all = defaults.synthesiseAll ? 1 : 0;
}

qrb_status qrb_encode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                      const qrb_encode_options* options, uint8_t** file, size_t* size, qrb_encode_result* result)
{
    return encodeCall(result, [&](qrb_encode_result& out) {
        if (file == nullptr || size == nullptr) {
            return QRB_BAD_ARGUMENT;
        }
        *file = nullptr;
        *size = 0;
        std::vector<std::uint8_t> encoded;
        if (const qrb_status status = encodeBitmap(pixels, width, height, stride, options, encoded, out);
            status != QRB_OK) {
            return status;
        }
        auto* copy = static_cast<std::uint8_t*>(std::malloc(encoded.size()));
        if (copy == nullptr) {
            return QRB_NO_MEMORY;
        }
        std::copy(encoded.begin(), encoded.end(), copy);
        *file = copy;
        *size = encoded.size();
        return QRB_OK;
    });
}

qrb_status qrb_encode_into(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                           const qrb_encode_options* options, uint8_t* file, size_t capacity, size_t* size,
                           qrb_encode_result* result)
{
    return encodeCall(result, [&](qrb_encode_result& out) {
        if (size == nullptr || (file == nullptr && capacity != 0)) {
            return QRB_BAD_ARGUMENT;
        }
        *size = 0;
        std::vector<std::uint8_t> encoded;
        if (const qrb_status status = encodeBitmap(pixels, width, height, stride, options, encoded, out);
            status != QRB_OK) {
            return status;
        }
        *size = encoded.size();
        if (capacity < encoded.size()) {
            return QRB_BUFFER_TOO_SMALL;
        }
        std::copy(encoded.begin(), encoded.end(), file);
        return QRB_OK;
    });
}

void qrb_free(void* memory)
{
    std::free(memory);
}

} // extern "C"
