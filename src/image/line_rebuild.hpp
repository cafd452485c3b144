#pragma once
// Rebuilding one coded row from its coding modes against the reference row, the last
// coded row above it.

#include "decoder/decoder_state.hpp"
#include "entropy/mode_stream.hpp"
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

// The same, with what is known of where the reference row's changes end, and noting it
// for the row rebuilt in `currentTail`.
RowOutcome rebuildRow(const std::uint8_t* reference, const RowTail& referenceTail, std::uint8_t* current,
                      RowTail& currentTail, DecoderState& state, CarryState& carry, RowGeometry geometry,
                      LineRules rules);

} // namespace qrb
