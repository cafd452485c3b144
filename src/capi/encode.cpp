#include "capi/status.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

qrb::EncodeOptions optionsOf(const qrb_encode_options* options)
{
    qrb::EncodeOptions to;
    if (options != nullptr) {
        to.oneIsBlack = options->one_is_black != 0;
        to.orientation = options->orientation;
        // A ModeWord is 16 bits; a larger value is refused rather than cut.
        to.modeWord = static_cast<std::uint16_t>(options->mode_word);
        to.wideRuns = options->wide_runs != 0;
        to.synthesiseAll = options->synthesise_all != 0;
    }
    return to;
}

// Options a later version adds take reserved words; one this library does not know is
// refused, not ignored.
bool reservedClear(const qrb_encode_options& options)
{
    return std::all_of(std::begin(options.reserved), std::end(options.reserved), [](std::uint32_t word) {
        return word == 0;
    });
}

// Encodes into `file`, the library's result. QRB_OK, or why not.
qrb_status encodeBitmap(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                        const qrb_encode_options* options, std::vector<std::uint8_t>& file)
{
    if (options != nullptr && (options->mode_word > 0xFFFF || !reservedClear(*options))) {
        return QRB_BAD_OPTIONS;
    }
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
        return QRB_BAD_SIZE;
    }
    if (pixels == nullptr) {
        return QRB_BAD_ARGUMENT;
    }
    const std::size_t rowBytes = (std::size_t{width} + 7) / 8;
    const std::size_t from = stride == 0 ? rowBytes : stride;
    if (from < rowBytes || from > std::numeric_limits<std::size_t>::max() / height) {
        return QRB_BAD_ARGUMENT;
    }
    qrb::Bitmap image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(image.row(y).data(), pixels + y * from, rowBytes);
    }
    qrb::EncodeResult encoded = qrb::encode(image, optionsOf(options));
    if (encoded.status != qrb::EncodeStatus::Ok) {
        return qrb::capi::statusOf(encoded.status);
    }
    file = std::move(encoded.file);
    return QRB_OK;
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
                      const qrb_encode_options* options, uint8_t** file, size_t* size)
{
    if (file == nullptr || size == nullptr) {
        return QRB_BAD_ARGUMENT;
    }
    *file = nullptr;
    *size = 0;
    return qrb::capi::guarded([&] {
        std::vector<std::uint8_t> encoded;
        if (const qrb_status status = encodeBitmap(pixels, width, height, stride, options, encoded);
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
                           const qrb_encode_options* options, uint8_t* file, size_t capacity, size_t* size)
{
    if (size == nullptr || (file == nullptr && capacity != 0)) {
        return QRB_BAD_ARGUMENT;
    }
    *size = 0;
    return qrb::capi::guarded([&] {
        std::vector<std::uint8_t> encoded;
        if (const qrb_status status = encodeBitmap(pixels, width, height, stride, options, encoded);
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
