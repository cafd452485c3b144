#include "entropy/run_length.hpp"

#include "entropy/read_symbol.hpp"

namespace qrb {

std::int32_t readRun(DecoderState& state, int colour, bool narrowRuns)
{
    SmallModel** chunk = &state.runModels[colour == 0 ? 0 : kRunChunks];
    const int a = readCountedSymbol(*chunk[0], kChunk1EscapeBits, state.bits);
    if (a == kRefusedSymbol) {
        return -1;
    }
    if (a < 32) {
        return runFromChunks(a, 0, 0, 1);
    }
    const int b = readCountedSymbol(*chunk[1], kChunk2EscapeBits, state.bits);
    if (b == kRefusedSymbol) {
        return -1;
    }
    if (b < 16) {
        return runFromChunks(a, b, 0, 2);
    }
    const int c = readCountedSymbol(*chunk[2], narrowRuns ? kNarrowChunk3EscapeBits : kWideChunk3EscapeBits,
                                    state.bits);
    if (c == kRefusedSymbol) {
        return -1;
    }
    return runFromChunks(a, b, c, 3);
}

} // namespace qrb
