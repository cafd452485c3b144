#include "entropy/run_length.hpp"

namespace qrb {

std::int32_t readRun(DecoderState& state, int colour, bool narrowRuns)
{
    BitCursor bits(state.bits);
    return readRun(state, colour, narrowRuns, bits);
}

} // namespace qrb
