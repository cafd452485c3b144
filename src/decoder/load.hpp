#pragma once
// One load, from the host's request to its result: the decoder state, the header read at
// load, the row buffers and the row loop, with everything released on every way out.

#include "decoder/decoder_state.hpp"
#include "decoder/row_schedule.hpp"
#include "host/host.hpp"
#include "image/line_rebuild.hpp"

#include <cstdint>

namespace qrb {

struct LoadReport {
    LoadResult result = LoadResult::Done;
    bool dataEnded = false;          // the coded data ran out before the image was complete
    std::int32_t rowsDelivered = 0;
    std::int32_t rowsDecoded = 0;    // rows delivered before the row repeated after an early end
    // Bytes the bit reader had taken from the host but not reached when the load ended: the
    // coded bytes consumed are those handed to the reader less these.
    std::int32_t bytesNotReached = 0;
};

// The destination's width and bytes per line; a width that the bytes per line cannot
// hold is reduced to what they hold.
RowGeometry loadGeometry(std::uint32_t width, std::uint32_t bytesPerLine);

// Decodes `file` into the host's destination image. `search` chooses how the reference
// rows are searched; the rows and every host call are the same either way.
LoadReport loadImage(Host& host, HostHandle file, RowGeometry geometry, RowSearch search = RowSearch::ChangeLists);

} // namespace qrb
