#pragma once
// Coding one row against its reference row: choosing, step by step, the modes that make
// the decoder rebuild exactly the row.

#include "encoder/costed_row_coder.hpp"
#include "encoder/step_stream.hpp"

#include <cstdint>

namespace qrb {

enum class ModeChoice {
    Plain,   // the first fitting mode in a fixed order, as a two-dimensional T.4 coder does
    Costed,  // among the modes that reach the same pixels, the cheapest in the models' state
};

struct CodingRules {
    std::uint32_t width = 0;
    bool carryVl = false;     // the ModeWord is non-zero: VL modes at b1 = width are carried
    bool narrowRuns = true;   // runs above kNarrowRunLimit need wide chunks
    ModeChoice choice = ModeChoice::Costed;
};

enum class RowResult {
    Done,
    NeedsWideRuns,  // a run has no coding with narrow chunks
    Unexpressible,  // no mode reaches the next change: a run beyond what wide chunks code
};

// Both rows are padded row buffers (one spare byte past the width's bytes).
RowResult codeRow(const std::uint8_t* reference, const std::uint8_t* row, const CodingRules& rules,
                  StepStream& steps, CostedScratch& scratch);

} // namespace qrb
