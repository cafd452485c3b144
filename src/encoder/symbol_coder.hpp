#pragma once
// Writing symbols with the adaptive models: the code of a symbol is the walk from the root
// to its leaf, found by climbing the parent links. The same queries give the cost of a
// symbol in bits, for choosing between codings.

#include "encoder/bit_writer.hpp"
#include "entropy/adaptive_model.hpp"

#include <cstdint>

namespace qrb {

// Bits on the path from the root to `slot`.
template <int S>
int depthOf(const AdaptiveModel<S>& model, int slot)
{
    int depth = 0;
    for (int parent = model.parents[slot]; parent != -1; parent = model.parents[parent]) {
        ++depth;
    }
    return depth;
}

// Writes the walk from the root to `slot`: a 0 for a first child, a 1 for a second.
template <int S>
void writeLeafPath(const AdaptiveModel<S>& model, int slot, BitWriter& out)
{
    // A tree that the rescale keeps below 36,864 in weight is far shallower than 64 levels;
    // deeper paths still go out bit by bit.
    std::uint64_t code = 0;
    int length = 0;
    int bits[2 * S];
    for (int child = slot, parent = model.parents[slot]; parent != -1;
         child = parent, parent = model.parents[parent]) {
        bits[length] = child - model.links[parent].link;
        code |= static_cast<std::uint64_t>(bits[length]) << (length & 63);
        ++length;
    }
    if (length <= 32) {
        out.writeBits(static_cast<std::uint32_t>(code), length);
        return;
    }
    for (int i = length - 1; i >= 0; --i) {
        out.writeBit(bits[i]);
    }
}

// Bits that `symbol` costs now: its code, or the escape code and the plain value.
template <int S>
int symbolCost(const AdaptiveModel<S>& model, int symbol, int escapeBits)
{
    const int slot = model.leafIndex[symbol];
    if (slot != -1) {
        return depthOf(model, slot);
    }
    return depthOf(model, model.leafIndex[AdaptiveModel<S>::kEscapeSymbol]) + escapeBits;
}

// Writes `value` (a value or the end symbol) to a SmallModel and counts it, as the
// decoder's read does: an absent value goes out as the escape code and `escapeBits`
// plain bits and joins the model.
void writeSymbol(SmallModel& model, int value, int escapeBits, BitWriter& out);

} // namespace qrb
