#pragma once
// The record one load works on from its first bit to its last row. Nothing in it is reset
// between rows or row pairs: the models keep learning and the mode stream runs on.

#include "entropy/adaptive_model.hpp"
#include "entropy/bit_reader.hpp"
#include "host/host.hpp"

#include <cstdint>

namespace qrb {

enum class LoadResult : std::int32_t {
    Done = 1,
    InvalidMode = 0,
    NoMemory = -1,
    HeaderIncomplete = -7,
};

// Where the mode stream stands between fetches.
struct ModeStream {
    std::int32_t currentMode = 0;   // the mode of the current step
    std::int32_t contextMode = 4;   // second mode of the latest pair; selects the next pair's model
    bool secondPending = false;     // that second mode has not been handed out yet
    std::uint32_t repeatCount = 0;  // V0 steps still owed by the latest Repeat
};

// Context slots that code one mode at a time: slot c the first mode, slot c + 1 the second.
inline constexpr int kContextModelSlots = 12;
inline constexpr int kRunChunks = 3;

// The two change lists of the coded rows (the row being rebuilt and its reference row)
// live in the blocks of the PairModels of contexts 0 and 8, which are never read: those
// contexts code one mode at a time. So the lists cost no memory and no allocation; a row
// with up to 1,705 changes below its width is listed.
inline constexpr int kRowChangesModels[2] = {0, 8};
inline constexpr std::uint32_t kRowChangesEntries = sizeof(PairModel) / sizeof(std::uint32_t);
static_assert(kRowChangesEntries == 1707);

struct DecoderState {
    BitReader bits;
    SmallModel* runModels[2 * kRunChunks] = {};  // chunks 1-3 for runs of 0-bits, then of 1-bits
    SmallModel* repeatModel = nullptr;
    SmallModel* pairEscapeModel = nullptr;
    SmallModel* contextModels[kContextModelSlots] = {};  // only slots 0, 1, 8 and 9 exist
    PairModel* pairModels[12] = {};                     // by context mode
    ModeStream modes;
    std::int32_t rowsDelivered = 0;  // rows handed to the host, and the index of the next
    std::uint32_t* changeLists[2] = {};  // kRowChangesEntries each, over pairModels[0] and [8]
};

// Allocates the input buffer (five rows' worth) and all 24 models in their initial trees;
// the change lists point into the two models that are never read.
// NoMemory when a block is refused (everything obtained is released again), or when the
// input buffer's size does not fit a signed 32-bit count.
LoadResult createDecoderState(DecoderState& state, Host& host, std::uint32_t bytesPerLine);

// Releases every block the state holds, in allocation order; safe on a partial state.
void releaseDecoderState(DecoderState& state);

} // namespace qrb
