#pragma once
// The code length of every leaf of a model, measured in one walk down from the root and
// kept until the model next changes. The mode search asks for the lengths of many pairs
// of one model between two changes of it; climbing the parent links for each would walk
// the same upper levels again and again.

#include "entropy/adaptive_model.hpp"

#include <cstdint>

namespace qrb {

template <int S>
struct LeafDepths {
    std::uint8_t depth[AdaptiveModel<S>::kSlots];  // by slot; a tree of S leaves is below 256 deep
    bool current = false;
};

// The depths of `model` now: measured again when the model has changed since.
template <int S>
const LeafDepths<S>& leafDepths(const AdaptiveModel<S>& model, LeafDepths<S>& depths)
{
    if (depths.current) {
        return depths;
    }
    // In weight order a parent stands before its children, so one pass from the root
    // finds every depth; a tree out of that order is walked down from the root instead.
    depths.depth[0] = 0;
    bool inOrder = true;
    for (std::int32_t slot = 1; slot < model.nodeCount; ++slot) {
        const std::int32_t parent = model.parents[slot];
        if (parent < 0 || parent >= slot) {
            inOrder = false;
            break;
        }
        depths.depth[slot] = static_cast<std::uint8_t>(depths.depth[parent] + 1);
    }
    if (!inOrder) {
        std::int32_t pending[AdaptiveModel<S>::kSlots];
        int top = 0;
        pending[top++] = 0;
        while (top > 0) {
            const std::int32_t slot = pending[--top];
            const NodeLink& node = model.links[slot];
            if (node.isLeaf == 0) {
                const auto below = static_cast<std::uint8_t>(depths.depth[slot] + 1);
                depths.depth[node.link] = below;
                depths.depth[node.link + 1] = below;
                pending[top++] = node.link;
                pending[top++] = node.link + 1;
            }
        }
    }
    depths.current = true;
    return depths;
}

// Bits that `symbol` costs in `model` (whose depths are `depths`): its code, or the
// escape code and the plain value.
template <int S>
int cachedSymbolCost(const AdaptiveModel<S>& model, LeafDepths<S>& depths, int symbol, int escapeBits)
{
    const LeafDepths<S>& d = leafDepths(model, depths);
    const int slot = model.leafIndex[symbol];
    if (slot != -1) {
        return d.depth[slot];
    }
    return d.depth[model.leafIndex[AdaptiveModel<S>::kEscapeSymbol]] + escapeBits;
}

} // namespace qrb
