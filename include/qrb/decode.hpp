#pragma once
// Decoding a QRB file into a whole bitmap or row by row. No exceptions from the library:
// every outcome is a plain result.

#include "qrb/bitmap.hpp"
#include "qrb/export.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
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

// A short phrase for a status, such as "coded data end early".
QRB_API const char* statusText(DecodeStatus status);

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
    // 65,535 pixels, 537 MB as a bitmap).
    std::uint64_t maxPixels = 0;
};

// Decodes into `image`, which takes the file's width and height; rows never delivered
// (after an early end or invalid data) are white, and the bits past the width are clear.
// When the file is not QRB (or cannot be read, or is too large) `image` is left as it was.
QRB_API DecodeResult decode(std::span<const std::uint8_t> file, Bitmap& image, const DecodeOptions& options = {});
QRB_API DecodeResult decodeFile(const std::filesystem::path& path, Bitmap& image, const DecodeOptions& options = {});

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
QRB_API DecodeResult decodeRows(std::span<const std::uint8_t> file, const RowHandler& onRow,
                                PixelValues values = PixelValues::AsCoded);

} // namespace qrb
