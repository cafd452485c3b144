#pragma once
// The stream of coding modes: pairs coded as one symbol with the previous mode as context,
// and Repeat expanded into V0 steps. It runs on across rows and row pairs.

#include "decoder/decoder_state.hpp"
#include "entropy/bit_cursor.hpp"
#include "entropy/read_symbol.hpp"

#include <cstdint>

namespace qrb {

// Coding modes as line reconstruction applies them.
enum CodingMode : std::int32_t {
    VR4 = 0,
    VR3 = 1,
    VR2 = 2,
    VR1 = 3,
    V0 = 4,
    VL1 = 5,
    VL2 = 6,
    VL3 = 7,
    VL4 = 8,
    Horizontal = 9,
    Pass = 10,
    Repeat = 11,
};

// Contexts coded one mode at a time, with a model for each half.
inline constexpr bool isSplitContext(std::int32_t context) { return context == VR4 || context == VL4; }

inline constexpr int kModeEscapeBits = 4;
inline constexpr int kRepeatEscapeBits = 6;

// A mode that ended a row at the line end and starts the next coded row.
struct CarryState {
    bool pending = false;
    std::int32_t mode = 0;
};

// Hands out the next mode of the pair stream in modes.currentMode. False when the stream
// is refused (an escape of a value already held, or an escaped pair of 188 or more).
bool nextMode(DecoderState& state);

// The mode fetch at the start of every step of line reconstruction: an owed repeat, else
// a carried mode, else the next mode of the stream; a Repeat is expanded at once, so the
// mode left in modes.currentMode is never Repeat. False when the stream is refused.
bool fetchMode(DecoderState& state, CarryState& carry);

// The same two, reading through a cursor that the caller holds over several fetches.

namespace detail {

inline constexpr int pairOf(int first, int second) { return 16 * first + second; }

// The pair that follows context c when c codes whole pairs. An escaped pair arrives as
// its two halves from pairEscapeModel, both read and counted before the pair is checked.
QRB_ALWAYS_INLINE bool readPair(DecoderState& state, std::int32_t context, int& pair, BitCursor& bits)
{
    PairModel& model = *state.pairModels[context];
    ModelPath<PairModel::kSymbols> path;
    int p = walkToLeaf(model, [&bits] { return bits.readBit(); }, path);
    if (p != PairModel::kEscapeSymbol) [[likely]] {
        adaptModel(model, p, path);
        pair = p;
        return true;
    }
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
        return bits.atEnd();
    }
    if (!takeEscapedValue(model, p, bits.atEnd())) {
        return false;
    }
    adaptModel(model, p);
    pair = p;
    return true;
}

} // namespace detail

QRB_ALWAYS_INLINE bool nextMode(DecoderState& state, BitCursor& bits)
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
        const int first = readCountedSymbol(*state.contextModels[context], kModeEscapeBits, bits);
        if (first == kRefusedSymbol) {
            return false;
        }
        modes.currentMode = first;
        const int second = readCountedSymbol(*state.contextModels[context + 1], kModeEscapeBits, bits);
        if (second == kRefusedSymbol) {
            return false;
        }
        modes.contextMode = second;
        return true;
    }
    int pair = 0;
    if (!detail::readPair(state, context, pair, bits)) {
        return false;
    }
    // A pair is never negative: split unsigned, a shift and a mask with no sign fix-up, on
    // the path from one pair's leaf to the next pair's model.
    const auto code = static_cast<std::uint32_t>(pair);
    modes.currentMode = static_cast<std::int32_t>(code / 16);
    modes.contextMode = static_cast<std::int32_t>(code % 16);
    return true;
}

QRB_ALWAYS_INLINE bool fetchMode(DecoderState& state, CarryState& carry, BitCursor& bits)
{
    ModeStream& modes = state.modes;
    if (modes.repeatCount != 0) {
        --modes.repeatCount;  // currentMode is still V0
        return true;
    }
    if (carry.pending) {
        carry.pending = false;
        modes.currentMode = carry.mode;
    } else if (!nextMode(state, bits)) {
        return false;
    }
    if (modes.currentMode == Repeat) {
        const int count = readCountedSymbol(*state.repeatModel, kRepeatEscapeBits, bits);
        if (count == kRefusedSymbol) {
            return false;
        }
        // A count of 0 wraps: the next 4,294,967,295 fetches are V0.
        modes.repeatCount = static_cast<std::uint32_t>(count) - 1;
        modes.currentMode = V0;
    }
    return true;
}

// How many of the next fetches, up to `wanted`, are V0 steps that read no bits: the steps a
// Repeat still owes, then the second mode of a pair already read when it is V0 and no
// mode is carried ahead of it.
inline std::uint32_t freeV0Steps(const ModeStream& modes, const CarryState& carry, std::uint32_t wanted)
{
    std::uint32_t steps = modes.repeatCount < wanted ? modes.repeatCount : wanted;
    if (steps < wanted && !carry.pending && modes.secondPending && modes.contextMode == V0) {
        ++steps;
    }
    return steps;
}

// Takes `count` of those steps, no more than freeV0Steps found, as fetchMode would.
inline void takeFreeV0Steps(ModeStream& modes, std::uint32_t count)
{
    const std::uint32_t owed = modes.repeatCount < count ? modes.repeatCount : count;
    modes.repeatCount -= owed;  // currentMode is still V0
    if (owed < count) {
        modes.secondPending = false;
        modes.currentMode = V0;
    }
}

} // namespace qrb
