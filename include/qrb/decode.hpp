#pragma once
// Decoding a QRB file held in memory, into a whole bitmap or row by row. No exceptions:
// every outcome is a plain result.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace qrb {

enum class DecodeStatus {
    Complete,          // every row decoded
    Truncated,         // the coded data ended before the image did
    InvalidData,       // the coded data hold an invalid coding mode or a refused escape
    NoMemory,          // an allocation was refused
    HeaderIncomplete,  // fewer than 24 bytes
    NotQrb,            // the header is not a QRB header
};

// A short phrase for a status, such as "coded data end early".
const char* statusText(DecodeStatus status);

struct DecodeResult {
    DecodeStatus status = DecodeStatus::Complete;
    std::uint32_t rowsDecoded = 0;    // rows rebuilt from the data; after an early end the last may be partial
    std::uint32_t rowsDelivered = 0;  // rows handed out, with the row repeated after an early end
    std::uint32_t rowsExpected = 0;   // the image's height

    bool complete() const { return status == DecodeStatus::Complete; }
};

// Decodes into `image`, which takes the file's width and height. Pixel values are as
// coded; FileInfo::oneIsBlack says which is black. Rows never delivered are white.
DecodeResult decode(std::span<const std::uint8_t> file, Bitmap& image);

// Hands each row to `onRow` as it is decoded: its index and its bytes, (width + 7) / 8 of
// them, valid only during the call. Bits past the width are unspecified.
using RowHandler = std::function<void(std::uint32_t index, std::span<const std::uint8_t> row)>;
DecodeResult decodeRows(std::span<const std::uint8_t> file, const RowHandler& onRow);

} // namespace qrb
