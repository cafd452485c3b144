#pragma once
// The row loop: row pairs, which rows are coded and which synthesised, delivery to the
// host, and the release of the row buffers at the end.

#include "decoder/decoder_state.hpp"
#include "format/header.hpp"
#include "image/line_rebuild.hpp"

#include <cstdint>

namespace qrb {

// The three row buffers in allocation order; each is bytes per line + 1 long.
struct RowBuffers {
    std::uint8_t* first = nullptr;   // currentRow at the start
    std::uint8_t* second = nullptr;  // referenceRow at the start: the all-set row above row 0
    std::uint8_t* third = nullptr;   // synthRow for the whole load
};

struct RowsOutcome {
    LoadResult result = LoadResult::Done;
    std::int32_t rowsDecoded = 0;  // rows delivered before the row repeated after an early end
};

// How b1 and b2 are found on the reference rows: from their change lists where they fit,
// with blank rows over blank rows taken at once (rebuildBlankRow), or always by searching
// their bytes, every row rebuilt step by step (the plain way, the same rows either way).
enum class RowSearch { ChangeLists, Bytes };

// Decodes and delivers the rows, then releases the three buffers and closes the reader,
// whatever the outcome: Done at the end of the image or of the coded data, InvalidMode
// when the stream is refused.
RowsOutcome decodeRows(DecoderState& state, Host& host, RowGeometry geometry, ModeWord modeWord,
                       bool narrowRuns, const RowBuffers& buffers, RowSearch search = RowSearch::ChangeLists);

} // namespace qrb
