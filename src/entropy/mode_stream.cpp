#include "entropy/mode_stream.hpp"

#include "entropy/read_symbol.hpp"

namespace qrb {

namespace {

constexpr int pairOf(int first, int second) { return 16 * first + second; }

// The pair that follows context c when c codes whole pairs. An escaped pair arrives as
// its two halves from pairEscapeModel, both read and counted before the pair is checked.
bool readPair(DecoderState& state, std::int32_t context, int& pair)
{
    PairModel& model = *state.pairModels[context];
    BitReader& bits = state.bits;
    int p = walkModel(model, bits);
    if (p == PairModel::kEscapeSymbol) {
        const int first = readCountedSymbol(*state.pairEscapeModel, kModeEscapeBits, bits);
        if (first == kRefusedSymbol) {
            return false;
        }
        const int second = readCountedSymbol(*state.pairEscapeModel, kModeEscapeBits, bits);
        if (second == kRefusedSymbol) {
            return false;
        }
        p = pairOf(first, second);
        if (p >= PairModel::kEndSymbol) {
            // No place in a PairModel. After the end of data the modes stand as read.
            pair = p;
            return bits.atEnd;
        }
        if (holdsSymbol(model, p)) {
            if (!bits.atEnd) {
                return false;
            }
        } else {
            insertSymbol(model, p);
        }
    }
    adaptModel(model, p);
    pair = p;
    return true;
}

} // namespace

bool nextMode(DecoderState& state)
{
    ModeStream& modes = state.modes;
    if (modes.secondPending) {
        modes.secondPending = false;
        modes.currentMode = modes.contextMode;
        return true;
    }
    modes.secondPending = true;
    const std::int32_t context = modes.contextMode;
    if (context < 0 || context > Repeat) {
        return false;  // line reconstruction rejects such a mode before it can become a context
    }
    if (isSplitContext(context)) {
        const int first = readCountedSymbol(*state.contextModels[context], kModeEscapeBits, state.bits);
        if (first == kRefusedSymbol) {
            return false;
        }
        modes.currentMode = first;
        const int second = readCountedSymbol(*state.contextModels[context + 1], kModeEscapeBits, state.bits);
        if (second == kRefusedSymbol) {
            return false;
        }
        modes.contextMode = second;
        return true;
    }
    int pair = 0;
    if (!readPair(state, context, pair)) {
        return false;
    }
    modes.currentMode = pair / 16;
    modes.contextMode = pair % 16;
    return true;
}

bool fetchMode(DecoderState& state, CarryState& carry)
{
    ModeStream& modes = state.modes;
    if (modes.repeatCount != 0) {
        --modes.repeatCount;  // currentMode is still V0
        return true;
    }
    if (carry.pending) {
        carry.pending = false;
        modes.currentMode = carry.mode;
    } else if (!nextMode(state)) {
        return false;
    }
    if (modes.currentMode == Repeat) {
        const int count = readCountedSymbol(*state.repeatModel, kRepeatEscapeBits, state.bits);
        if (count == kRefusedSymbol) {
            return false;
        }
        // A count of 0 wraps: the next 4,294,967,295 fetches are V0.
        modes.repeatCount = static_cast<std::uint32_t>(count) - 1;
        modes.currentMode = V0;
    }
    return true;
}

} // namespace qrb
