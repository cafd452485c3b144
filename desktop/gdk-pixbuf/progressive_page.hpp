#pragma once
// A QRB file arriving in pieces, as an image loader receives it: the bytes so far, the
// header once it is there, and which coded rows are final. The library decodes from a
// whole buffer, so the rows of a partial file come from decoding the bytes received so
// far again; that is done only when they have doubled since the last time, which keeps
// the work of all partial decodes under that of one more decode of the whole file.

#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qrb::desktop {

struct ProgressivePage {
    std::vector<std::uint8_t> file;   // the bytes received so far
    Description header;               // once the file holds 24 bytes
    bool described = false;
    std::uint32_t rowsFinal = 0;      // coded rows 0 to rowsFinal - 1 cannot change any more
    std::size_t bytesLastDecoded = 0;
};

// Coded rows [first, end).
struct RowRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    bool empty() const { return first >= end; }
};

using RowSink = std::function<void(const DecodedRow& row)>;

// Appends `bytes`; describes the header as soon as the file holds one. True when this call
// described it.
bool receive(ProgressivePage& page, std::span<const std::uint8_t> bytes);

// Decodes the bytes received so far when they have doubled since the last time, hands
// `sink` every row it delivers from rowsFinal on (black is 1), and returns the rows that
// became final. Rows past those may be handed out but change later.
RowRange decodeReceived(ProgressivePage& page, const RowSink& sink);

// Decodes the whole file once it has all arrived, handing `sink` every row delivered from
// rowsFinal on; rows not delivered (after damage) are left to the caller, as white.
DecodeResult decodeWhole(ProgressivePage& page, const RowSink& sink);

} // namespace qrb::desktop
