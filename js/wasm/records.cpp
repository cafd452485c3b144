// What the package's JavaScript needs of the C API, as functions of plain numbers: the
// records of qrb.h are made, read and released here, so the JavaScript never knows how
// wasm32 lays them out.

#include "qrb/qrb.h"

#include <cstdlib>
#include <new>

#define QRBJS_EXPORT extern "C" __attribute__((used, visibility("default")))

QRBJS_EXPORT void* qrbjs_alloc(size_t bytes)
{
    return std::malloc(bytes == 0 ? 1 : bytes);
}

QRBJS_EXPORT void qrbjs_free(void* block)
{
    std::free(block);
}

// ---- qrb_info

QRBJS_EXPORT qrb_info* qrbjs_info_new()
{
    return new (std::nothrow) qrb_info{};
}

QRBJS_EXPORT void qrbjs_info_free(qrb_info* info)
{
    delete info;
}

QRBJS_EXPORT int qrbjs_describe(const uint8_t* file, size_t size, qrb_info* info)
{
    return qrb_describe(file, size, info);
}

QRBJS_EXPORT uint32_t qrbjs_info_width(const qrb_info* info) { return info->width; }
QRBJS_EXPORT uint32_t qrbjs_info_height(const qrb_info* info) { return info->height; }
QRBJS_EXPORT uint32_t qrbjs_info_orientation(const qrb_info* info) { return info->orientation; }
QRBJS_EXPORT int32_t qrbjs_info_one_is_black(const qrb_info* info) { return info->one_is_black; }
QRBJS_EXPORT uint32_t qrbjs_info_mode_word(const qrb_info* info) { return info->mode_word; }
QRBJS_EXPORT int32_t qrbjs_info_synthesis_flags(const qrb_info* info) { return info->synthesis_flags; }
QRBJS_EXPORT int32_t qrbjs_info_narrow_runs(const qrb_info* info) { return info->narrow_runs; }
// Sizes as doubles: exact up to 2^53, and a plain number in JavaScript.
QRBJS_EXPORT double qrbjs_info_file_bytes(const qrb_info* info) { return double(info->file_bytes); }
QRBJS_EXPORT double qrbjs_info_coded_bytes(const qrb_info* info) { return double(info->coded_bytes); }
QRBJS_EXPORT double qrbjs_info_bits_per_pixel(const qrb_info* info) { return info->bits_per_pixel; }

// ---- qrb_decode_result

QRBJS_EXPORT qrb_decode_result* qrbjs_result_new()
{
    return new (std::nothrow) qrb_decode_result{};
}

QRBJS_EXPORT void qrbjs_result_free(qrb_decode_result* result)
{
    delete result;
}

// The library's default options with `flags`: the same pixel limit as every other layer.
static qrb_decode_options optionsWith(unsigned flags)
{
    qrb_decode_options options;
    qrb_decode_defaults(&options);
    options.flags = flags;
    return options;
}

// Whether a decode with `flags` would be taken on, before any pixel memory is: QRB_OK or
// the refusal (QRB_TOO_LARGE past the library's pixel limit).
QRBJS_EXPORT int qrbjs_decode_check(const uint8_t* file, size_t size, unsigned flags)
{
    const qrb_decode_options options = optionsWith(flags);
    return qrb_decode_size(file, size, 0, &options, nullptr, nullptr);
}

QRBJS_EXPORT int qrbjs_decode(const uint8_t* file, size_t size, uint8_t* pixels, size_t stride, size_t capacity,
                              unsigned flags, qrb_decode_result* result)
{
    const qrb_decode_options options = optionsWith(flags);
    return qrb_decode(file, size, pixels, stride, capacity, &options, result);
}

QRBJS_EXPORT uint32_t qrbjs_result_rows_decoded(const qrb_decode_result* r) { return r->rows_decoded; }
QRBJS_EXPORT uint32_t qrbjs_result_rows_delivered(const qrb_decode_result* r) { return r->rows_delivered; }
QRBJS_EXPORT uint32_t qrbjs_result_rows_expected(const qrb_decode_result* r) { return r->rows_expected; }
QRBJS_EXPORT double qrbjs_result_coded_bytes(const qrb_decode_result* r) { return double(r->coded_bytes); }
QRBJS_EXPORT double qrbjs_result_coded_bytes_read(const qrb_decode_result* r) { return double(r->coded_bytes_read); }
QRBJS_EXPORT int32_t qrbjs_result_suspect(const qrb_decode_result* r) { return r->suspect; }
// The library's words for the outcome, with its figures.
QRBJS_EXPORT size_t qrbjs_result_text(const qrb_decode_result* r, char* text, size_t capacity)
{
    return qrb_result_text(r, text, capacity);
}

// ---- encoding: the options as arguments, the file as a record of its own

struct qrbjs_encoded {
    int status = QRB_INTERNAL_ERROR;
    uint8_t* file = nullptr;
    size_t size = 0;
};

QRBJS_EXPORT qrbjs_encoded* qrbjs_encode(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                                         int32_t one_is_black, uint32_t orientation, uint32_t mode_word,
                                         int32_t wide_runs, int32_t synthesise_all, uint32_t flags)
{
    auto* encoded = new (std::nothrow) qrbjs_encoded{};
    if (encoded == nullptr) {
        return nullptr;
    }
    qrb_encode_options options;
    qrb_encode_defaults(&options);
    options.one_is_black = one_is_black;
    options.orientation = orientation;
    options.mode_word = mode_word;
    options.wide_runs = wide_runs;
    options.synthesise_all = synthesise_all;
    options.flags = flags;
    encoded->status = qrb_encode(pixels, width, height, stride, &options, &encoded->file, &encoded->size, nullptr);
    return encoded;
}

QRBJS_EXPORT int qrbjs_encoded_status(const qrbjs_encoded* e) { return e->status; }
QRBJS_EXPORT const uint8_t* qrbjs_encoded_file(const qrbjs_encoded* e) { return e->file; }
QRBJS_EXPORT size_t qrbjs_encoded_size(const qrbjs_encoded* e) { return e->size; }

QRBJS_EXPORT void qrbjs_encoded_free(qrbjs_encoded* encoded)
{
    if (encoded != nullptr) {
        qrb_free(encoded->file);
        delete encoded;
    }
}

// ---- texts

QRBJS_EXPORT const char* qrbjs_status_text(int status)
{
    return qrb_status_text(static_cast<qrb_status>(status));
}

QRBJS_EXPORT const char* qrbjs_orientation_text(uint32_t orientation)
{
    return qrb_orientation_text(orientation);
}

QRBJS_EXPORT const char* qrbjs_version()
{
    return qrb_version();
}

QRBJS_EXPORT uint32_t qrbjs_decode_coded_order() { return QRB_DECODE_CODED_ORDER; }
QRBJS_EXPORT uint32_t qrbjs_decode_black_is_one() { return QRB_DECODE_BLACK_IS_ONE; }
QRBJS_EXPORT uint32_t qrbjs_encode_black_is_one() { return QRB_ENCODE_BLACK_IS_ONE; }
