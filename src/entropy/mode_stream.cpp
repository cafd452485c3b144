#include "entropy/mode_stream.hpp"

namespace qrb {

bool nextMode(DecoderState& state)
{
    BitCursor bits(state.bits);
    return nextMode(state, bits);
}

bool fetchMode(DecoderState& state, CarryState& carry)
{
    BitCursor bits(state.bits);
    return fetchMode(state, carry, bits);
}

} // namespace qrb
