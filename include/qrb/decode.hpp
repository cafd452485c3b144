#pragma once
// Decoding a QRB file into a whole bitmap or row by row. No exceptions from the library:
// every outcome is a plain result. Header-only, over the C API of qrb/qrb.h.

#include "qrb/bitmap.hpp"
#include "qrb/detail/read_file.hpp"
#include "qrb/info.hpp"
#include "qrb/qrb.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>

namespace qrb {

enum class DecodeStatus {
    Complete,          // every row decoded
    Truncated,         // the coded data ended before the image did
    InvalidData,       // the coded data hold an invalid coding mode or a refused escape
    NoMemory,          // an allocation was refused
    HeaderIncomplete,  // fewer than 24 bytes
    NotQrb,            // the header is not a QRB header
    CannotRead,        // decodeFile(): the file could not be read
    TooLarge,          // more pixels than DecodeOptions::maxPixels allows
    Stopped,           // the row handler asked to stop
};

// The C API's status for a DecodeStatus, and back (a status no decode returns is NoMemory
// for out of memory and InvalidData for the rest).
inline qrb_status statusOf(DecodeStatus status)
{
    switch (status) {
    case DecodeStatus::Complete:
        return QRB_OK;
    case DecodeStatus::Truncated:
        return QRB_TRUNCATED;
    case DecodeStatus::InvalidData:
        return QRB_INVALID_DATA;
    case DecodeStatus::NoMemory:
        return QRB_NO_MEMORY;
    case DecodeStatus::HeaderIncomplete:
        return QRB_HEADER_INCOMPLETE;
    case DecodeStatus::NotQrb:
        return QRB_NOT_QRB;
    case DecodeStatus::CannotRead:
        return QRB_CANNOT_READ;
    case DecodeStatus::TooLarge:
        return QRB_TOO_LARGE;
    case DecodeStatus::Stopped:
        return QRB_STOPPED;
    }
    return QRB_INTERNAL_ERROR;
}

inline DecodeStatus decodeStatusOf(qrb_status status)
{
    switch (status) {
    case QRB_OK:
        return DecodeStatus::Complete;
    case QRB_TRUNCATED:
        return DecodeStatus::Truncated;
    case QRB_NO_MEMORY:
        return DecodeStatus::NoMemory;
    case QRB_HEADER_INCOMPLETE:
        return DecodeStatus::HeaderIncomplete;
    case QRB_NOT_QRB:
        return DecodeStatus::NotQrb;
    case QRB_CANNOT_READ:
        return DecodeStatus::CannotRead;
    case QRB_TOO_LARGE:
        return DecodeStatus::TooLarge;
    case QRB_STOPPED:
        return DecodeStatus::Stopped;
    default:
        return DecodeStatus::InvalidData;
    }
}

// A short phrase for a status, such as "coded data end early": the library's words.
inline const char* statusText(DecodeStatus status)
{
    return qrb_status_text(statusOf(status));
}

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Complete;
    std::uint32_t rowsDecoded = 0;    // rows rebuilt from the data; after an early end the last may be partial
    std::uint32_t rowsDelivered = 0;  // rows handed out, with the row repeated after an early end
    std::uint32_t rowsExpected = 0;   // the image's height
    std::error_code error;            // with CannotRead: why
    // The coded data after the 24-byte header, and how much of it the decoder read (a byte
    // read in part counts whole). The format has no checksum: coded data left unread after
    // the last row are the evidence a damaged file that still decodes leaves.
    std::uint64_t codedBytes = 0;
    std::uint64_t codedBytesRead = 0;
    // Complete, but more than QRB_SUSPECT_UNREAD_BYTES of coded data left unread: the
    // library's rule for a page that decoded whole from damaged data.
    bool suspect = false;

    bool complete() const { return status == DecodeStatus::Complete; }
    std::uint64_t codedBytesUnread() const { return codedBytes - codedBytesRead; }
};

enum class RowOrder {
    Upright,  // the page as it is seen: rows of a code-4 file turned top-down
    Coded,    // the rows in the order the file codes them
};

enum class PixelValues {
    AsCoded,     // the file's own values; FileInfo::oneIsBlack says which is black
    BlackIsOne,  // 1 is black, 0 white, whatever the file's polarity
};

struct DecodeOptions {
    RowOrder order = RowOrder::Upright;
    PixelValues values = PixelValues::AsCoded;
    // Images of more pixels are refused as TooLarge before any pixel memory is taken, so
    // a few bytes cannot claim gigabytes. 0: no limit (a QRB image has at most 65,535 x
    // 65,535 pixels, 537 MB as a bitmap); kDefaultMaxPixels is the C API's default.
    std::uint64_t maxPixels = 0;
};

namespace detail {

inline qrb_decode_options decodeOptionsOf(RowOrder order, PixelValues values, std::uint64_t maxPixels)
{
    qrb_decode_options options;
    qrb_decode_defaults(&options);
    options.flags = (order == RowOrder::Coded ? QRB_DECODE_CODED_ORDER : 0u) |
                    (values == PixelValues::BlackIsOne ? QRB_DECODE_BLACK_IS_ONE : 0u);
    options.max_pixels = maxPixels;
    return options;
}

inline DecodeResult decodeResultOf(const qrb_decode_result& from)
{
    DecodeResult result;
    result.status = decodeStatusOf(static_cast<qrb_status>(from.status));
    result.rowsDecoded = from.rows_decoded;
    result.rowsDelivered = from.rows_delivered;
    result.rowsExpected = from.rows_expected;
    result.codedBytes = from.coded_bytes;
    result.codedBytesRead = from.coded_bytes_read;
    result.suspect = from.suspect != 0;
    return result;
}

inline qrb_decode_result resultOf(const DecodeResult& from)
{
    qrb_decode_result result{};
    result.status = statusOf(from.status);
    result.rows_decoded = from.rowsDecoded;
    result.rows_delivered = from.rowsDelivered;
    result.rows_expected = from.rowsExpected;
    result.coded_bytes = from.codedBytes;
    result.coded_bytes_read = from.codedBytesRead;
    result.suspect = from.suspect ? 1 : 0;
    return result;
}

} // namespace detail

// The library's words for the outcome with its figures (qrb_result_text()), such as
// "coded data end early: 120 of 368 rows recovered, the last perhaps in part".
inline std::string resultText(const DecodeResult& result)
{
    const qrb_decode_result from = detail::resultOf(result);
    std::string text(qrb_result_text(&from, nullptr, 0), '\0');
    qrb_result_text(&from, text.data(), text.size() + 1);
    return text;
}

// Decodes into `image`, which takes the file's width and height; rows never delivered
// (after an early end or invalid data) are white, and the bits past the width are clear.
// When the file is not QRB (or cannot be read, or is too large) `image` is left as it was.
inline DecodeResult decode(std::span<const std::uint8_t> file, Bitmap& image, const DecodeOptions& options = {})
{
    const qrb_decode_options asked = detail::decodeOptionsOf(options.order, options.values, options.maxPixels);
    qrb_decode_result outcome{};
    qrb_info info{};
    qrb_status status = qrb_describe(file.data(), file.size(), &info);
    if (status == QRB_OK) {
        status = qrb_decode_size(file.data(), file.size(), 0, &asked, nullptr, nullptr);
    }
    if (status != QRB_OK) {
        outcome.status = status;
        outcome.rows_expected = info.height;
        outcome.coded_bytes = info.coded_bytes;
        return detail::decodeResultOf(outcome);
    }
    // The caller's storage is reused only when it is that of such an image.
    const std::uint32_t stride = (info.width + 7) / 8;
    if (image.width != info.width || image.height != info.height || image.stride != stride ||
        image.bits.size() != std::size_t{stride} * info.height) {
        image = Bitmap(info.width, info.height);
    }
    qrb_decode(file.data(), file.size(), image.bits.data(), image.stride, image.bits.size(), &asked, &outcome);
    return detail::decodeResultOf(outcome);
}

inline DecodeResult decodeFile(const std::filesystem::path& path, Bitmap& image, const DecodeOptions& options = {})
{
    const detail::FileBytes file = detail::readFileBytes(path);
    if (file.error) {
        DecodeResult result;
        result.status = DecodeStatus::CannotRead;
        result.error = file.error;
        return result;
    }
    return decode(file.bytes, image, options);
}

// One row as it is decoded, valid only during the handler's call: (width + 7) / 8 bytes,
// the bits past the width unspecified.
struct DecodedRow {
    std::uint32_t index = 0;         // in coded order, from 0
    std::uint32_t uprightIndex = 0;  // where the row stands on the upright page, from the top
    std::span<const std::uint8_t> bits;
};

// Returns whether to go on; false stops the decode with status Stopped. An exception
// thrown by the handler stops the decode too: the library releases everything it holds
// and the exception reaches decodeRows()'s caller unchanged.
using RowHandler = std::function<bool(const DecodedRow& row)>;

// Hands every row to `onRow` in coded order, in increasing index, each once.
inline DecodeResult decodeRows(std::span<const std::uint8_t> file, const RowHandler& onRow,
                               PixelValues values = PixelValues::AsCoded)
{
    struct Context {
        const RowHandler& onRow;
        std::exception_ptr thrown;
    } context{onRow, nullptr};
    // The exception is held across the C frames and thrown again once the library is out.
    const qrb_row_handler trampoline = [](void* opaque, const qrb_row* row) -> int {
        auto& held = *static_cast<Context*>(opaque);
        try {
            return held.onRow(DecodedRow{row->index, row->upright_index, {row->bits, row->bytes}}) ? 1 : 0;
        } catch (...) {
            held.thrown = std::current_exception();
            return 0;
        }
    };
    const qrb_decode_options asked = detail::decodeOptionsOf(RowOrder::Coded, values, 0);
    qrb_decode_result outcome{};
    qrb_decode_rows(file.data(), file.size(), &asked, trampoline, &context, &outcome);
    if (context.thrown) {
        std::rethrow_exception(context.thrown);
    }
    return detail::decodeResultOf(outcome);
}

} // namespace qrb
