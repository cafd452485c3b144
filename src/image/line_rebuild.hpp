#pragma once
// Rebuilding one coded row from its coding modes against the reference row, the last
// coded row above it.

#include "decoder/decoder_state.hpp"
#include "entropy/mode_stream.hpp"
#include "image/row_changes.hpp"
#include "image/row_tail.hpp"

#include <cstdint>

namespace qrb {

struct RowGeometry {
    std::uint32_t width = 0;         // pixels rebuilt per row
    std::uint32_t bytesPerLine = 0;  // every row buffer is one byte longer
};

// How the header shapes line reconstruction.
struct LineRules {
    bool carryVlAtLineEnd = false;  // ModeWord non-zero
    bool narrowRuns = false;
};

enum class RowOutcome { Done, InvalidMode };

// Rebuilds one row into `current`, whose first bytes-per-line bytes the caller has
// cleared. Done also when the coded data ended mid-row (the caller sees bits.atEnd).
RowOutcome rebuildRow(const std::uint8_t* reference, std::uint8_t* current, DecoderState& state,
                      CarryState& carry, RowGeometry geometry, LineRules rules);

// What is known of a rebuilt row besides its bytes; it travels with the row's buffer.
struct RowNotes {
    RowTail tail;        // where its changes end
    RowChanges changes;  // its changes, when they fit
};

// The same, taking b1 and b2 from what is noted of the reference row (its change list when
// it is listed, else a search of its bytes up to its tail), and noting the row rebuilt in
// `currentNotes`, whose list storage the caller provides.
RowOutcome rebuildRow(const std::uint8_t* reference, const RowNotes& referenceNotes, std::uint8_t* current,
                      RowNotes& currentNotes, DecoderState& state, CarryState& carry, RowGeometry geometry,
                      LineRules rules);

// A blank row over a blank reference row, taken without the rebuild's set-up: the blank
// lines of a page, most rows of a text page. Against a reference row with no changing
// element, b1 is the width and one V0 step draws the row all set; against one whose only
// change is at 0 (clear from there), b1 is 0 and then the width, and two V0 steps leave
// the row clear. When those steps read no bits (freeV0Steps), they are taken and the row
// drawn and noted as rebuildRow would, and true; otherwise nothing is taken.
bool rebuildBlankRow(const RowNotes& referenceNotes, std::uint8_t* current, RowNotes& currentNotes,
                     ModeStream& modes, const CarryState& carry, RowGeometry geometry);

} // namespace qrb
