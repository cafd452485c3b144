#pragma once
// Adaptive Huffman model: a tree over S symbols that starts with only the end and escape
// leaves and learns the file's statistics as it is decoded. Encoder and decoder change it
// identically after every symbol, so every rule here is part of the file format.

#include "entropy/always_inline.hpp"

#include <cstdint>

namespace qrb {

// A node's place in the tree: what a walk reads at each step.
struct NodeLink {
    std::int32_t isLeaf;
    std::int32_t link;  // a leaf's symbol, or the slot of the first child (second: link + 1)
};

// The fields of one slot together.
struct ModelNode {
    std::uint32_t weight;  // a leaf's count, or the sum of the two children's weights
    std::int32_t parent;   // slot of the parent; -1 for the root
    std::int32_t isLeaf;
    std::int32_t link;
};

template <int S>
struct AdaptiveModel {
    static constexpr int kSymbols = S;
    static constexpr int kEndSymbol = S - 2;
    static constexpr int kEscapeSymbol = S - 1;
    static constexpr int kSlots = 2 * S - 1;

    std::int32_t leafIndex[S];  // slot of each symbol's leaf, -1 while absent
    std::int32_t nodeCount;     // slots in use
    // The slots' fields in arrays of their own, in the size of a node per slot: the walk
    // reads only the links, counting mostly the weights, and the weights of neighbouring
    // slots, which counting compares, lie side by side.
    std::uint32_t weights[kSlots];
    std::int32_t parents[kSlots];
    NodeLink links[kSlots];
};

template <int S>
ModelNode nodeAt(const AdaptiveModel<S>& model, int slot)
{
    return {model.weights[slot], model.parents[slot], model.links[slot].isLeaf, model.links[slot].link};
}

template <int S>
void setNode(AdaptiveModel<S>& model, int slot, const ModelNode& node)
{
    model.weights[slot] = node.weight;
    model.parents[slot] = node.parent;
    model.links[slot] = {node.isLeaf, node.link};
}

// Values 0-63, end symbol 64, escape 65.
using SmallModel = AdaptiveModel<66>;
// Mode pairs 16 * first + second (0-187), end symbol 188, escape 189.
using PairModel = AdaptiveModel<190>;

static_assert(sizeof(SmallModel) == 2364);
static_assert(sizeof(PairModel) == 6828);

// The root's weight at which the next count first halves every leaf.
inline constexpr std::uint32_t kRescaleWeight = 0x9000;

template <int S>
void initModel(AdaptiveModel<S>& model);

template <int S>
void insertSymbol(AdaptiveModel<S>& model, int value);

// Counts `symbol`, moving nodes to keep the tree in weight order; rescales first at
// kRescaleWeight.
template <int S>
void adaptModel(AdaptiveModel<S>& model, int symbol);

template <int S>
bool holdsSymbol(const AdaptiveModel<S>& model, int symbol)
{
    return model.leafIndex[symbol] != -1;
}

// Walks from the root to a leaf, a 0 bit to the first child and a 1 to the second, and
// returns the leaf's symbol. `nextBit` supplies the bits.
template <int S, typename NextBit>
int walkToLeaf(const AdaptiveModel<S>& model, NextBit&& nextBit)
{
    int slot = 0;
    while (model.links[slot].isLeaf == 0) {
        slot = model.links[slot].link + nextBit();
    }
    return model.links[slot].link;
}

// The slots a walk passed through, root first: slots[d] is the node at depth d and
// slots[depth] the leaf. Counting the symbol just walked to can then take each parent
// from here instead of from the node, as long as no exchange has moved the path.
template <int S>
struct ModelPath {
    std::uint16_t slots[S];
    int depth = 0;
};

// walkToLeaf that notes the path in `path`.
template <int S, typename NextBit>
QRB_ALWAYS_INLINE int walkToLeaf(const AdaptiveModel<S>& model, NextBit&& nextBit, ModelPath<S>& path)
{
    // Unsigned slot arithmetic: each step is one load, an add and a shift.
    std::uint32_t slot = 0;
    int depth = 0;
    path.slots[0] = 0;
    while (model.links[slot].isLeaf == 0) {
        slot = static_cast<std::uint32_t>(model.links[slot].link) + static_cast<std::uint32_t>(nextBit());
        path.slots[++depth] = static_cast<std::uint16_t>(slot);
    }
    path.depth = depth;
    return model.links[slot].link;
}

namespace detail {

// adaptModel from `slot` upwards, without the rescale.
template <int S>
void countFromSlot(AdaptiveModel<S>& model, int slot);

} // namespace detail

// adaptModel for the symbol that a walk noted in `path` has just reached, with the model
// unchanged since: the same result, with the parents known in advance. Up the noted path
// while nothing moves; the first exchange moves the path, and from there the nodes' own
// parents lead on.
template <int S>
QRB_ALWAYS_INLINE void adaptModel(AdaptiveModel<S>& model, int symbol, const ModelPath<S>& path)
{
    std::uint32_t* const weights = model.weights;
    auto i = static_cast<std::uint32_t>(model.leafIndex[symbol]);
    if (weights[0] == kRescaleWeight || i != path.slots[path.depth]) [[unlikely]] {
        adaptModel(model, symbol);  // a rescale rebuilds the tree: the path is no longer its
        return;
    }
    int depth = path.depth;
    while (i != 0) {
        const std::uint32_t w = weights[i];
        if (weights[i - 1] <= w) [[unlikely]] {
            detail::countFromSlot(model, static_cast<int>(i));
            return;
        }
        weights[i] = w + 1;
        i = path.slots[--depth];
    }
    ++weights[0];
}

extern template void initModel(SmallModel&);
extern template void initModel(PairModel&);
extern template void insertSymbol(SmallModel&, int);
extern template void insertSymbol(PairModel&, int);
extern template void adaptModel(SmallModel&, int);
extern template void adaptModel(PairModel&, int);
extern template void detail::countFromSlot(SmallModel&, int);
extern template void detail::countFromSlot(PairModel&, int);

} // namespace qrb
