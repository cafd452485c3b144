#pragma once
// One QRB page decoded for the codec: upright, held as the library delivers it (1 is
// black), with what the decode said about damage.

#include "qrb/bitmap.hpp"
#include "qrb/decode.hpp"

#include <cstdint>
#include <span>

namespace qrbwic {

enum class PageOutcome {
    Whole,     // every row decoded
    Damaged,   // the coded data end early or turn invalid: the rows recovered, white below
    NotQrb,    // no QRB header
    TooLarge,  // more pixels than kMaxPixels
    NoMemory,  // an allocation was refused
};

struct DecodedPage {
    PageOutcome outcome = PageOutcome::NotQrb;
    qrb::DecodeStatus status = qrb::DecodeStatus::NotQrb;  // the library's own word for it
    std::uint32_t rowsDecoded = 0;
    bool suspect = false;  // whole, but coded data left unread (the library's rule)
    qrb::Bitmap pixels;  // upright, 1 is black; empty unless Whole or Damaged
};

// Decodes `file` (the bytes read from the stream, at most readBudget() of them).
DecodedPage decodePage(std::span<const std::uint8_t> file);

} // namespace qrbwic
