#include "entropy/adaptive_model.hpp"

#include <cstring>
#include <utility>

namespace qrb {

template <int S>
void initModel(AdaptiveModel<S>& model)
{
    using Model = AdaptiveModel<S>;
    for (auto& slot : model.leafIndex) {
        slot = -1;
    }
    setNode(model, 0, {2, -1, 0, 1});
    setNode(model, 1, {1, 0, 1, Model::kEndSymbol});
    setNode(model, 2, {1, 0, 1, Model::kEscapeSymbol});
    model.leafIndex[Model::kEndSymbol] = 1;
    model.leafIndex[Model::kEscapeSymbol] = 2;
    model.nodeCount = 3;
}

// Splits the last slot in use, whichever leaf sits there: the old leaf and the new value
// become the children of an internal node that keeps the old leaf's weight; the new value
// is the second child.
template <int S>
void insertSymbol(AdaptiveModel<S>& model, int value)
{
    const int b = model.nodeCount;
    model.nodeCount = b + 2;
    model.weights[b] = model.weights[b - 1];
    model.links[b] = model.links[b - 1];
    model.parents[b] = b - 1;
    model.leafIndex[model.links[b].link] = b;
    model.links[b - 1] = {0, b};
    setNode(model, b + 1, {0, b - 1, 1, value});
    model.leafIndex[value] = b + 1;
}

namespace {

template <int S>
void pointChildrenAt(AdaptiveModel<S>& model, int from, int to)
{
    const NodeLink& node = model.links[from];
    if (node.isLeaf != 0) {
        model.leafIndex[node.link] = to;
    } else {
        model.parents[node.link] = to;
        model.parents[node.link + 1] = to;
    }
}

// The two subtrees trade places; each slot keeps its own parent.
template <int S>
void exchangeNodes(AdaptiveModel<S>& model, int i, int j)
{
    pointChildrenAt(model, i, j);
    pointChildrenAt(model, j, i);
    std::swap(model.weights[i], model.weights[j]);
    std::swap(model.links[i], model.links[j]);
}

// Halves every leaf (rounding up) and rebuilds the internal nodes bottom-up.
template <int S>
void rescaleModel(AdaptiveModel<S>& model)
{
    std::uint32_t* const weights = model.weights;
    NodeLink* const links = model.links;
    const int n = model.nodeCount;

    // Gather the leaves at the end, in their previous relative order.
    int j = n - 1;
    for (int s = n - 1; s >= 0; --s) {
        if (links[s].isLeaf != 0) {
            links[j] = links[s];
            weights[j] = (weights[s] + 1) / 2;
            --j;
        }
    }

    // Pair children two slots at a time from the end; each new node lands after every
    // heavier node and ahead of every node of equal weight. The parents are relinked at
    // the end, so they do not move with the slots.
    for (int s = n - 2; j >= 0; s -= 2, --j) {
        const std::uint32_t w = weights[s] + weights[s + 1];
        int k = j + 1;
        while (weights[k] > w) {
            ++k;
        }
        --k;
        const auto moved = static_cast<std::size_t>(k - j);
        std::memmove(&weights[j], &weights[j + 1], moved * sizeof(std::uint32_t));
        std::memmove(&links[j], &links[j + 1], moved * sizeof(NodeLink));
        weights[k] = w;
        links[k] = {0, s};
    }

    for (int s = n - 1; s >= 0; --s) {
        pointChildrenAt(model, s, s);
    }
    model.parents[0] = -1;
}

// The lowest slot at or below `m` (which holds no more than w) whose slots up to m all
// hold no more than w. The slots are in weight order, so past a few steps a binary search
// finds the same slot as the step-by-step scan: the first slot that holds no more than w.
inline int lowestSlotOfWeight(const std::uint32_t* weights, int m, std::uint32_t w)
{
    // The four slots below m at once, without a branch each: in weight order, those that
    // hold no more than w are the nearest ones.
    int near = 0;
    for (int k = 1; k <= 4; ++k) {
        const int s = m - k >= 0 ? m - k : 0;
        near += static_cast<int>(k <= m) & static_cast<int>(weights[s] <= w);
    }
    if (near < 4) {
        return m - near;
    }
    m -= 4;
    int lo = 0;  // weights[m] is no more than w; find the first such slot in lo .. m
    while (lo < m) {
        const int mid = lo + (m - lo) / 2;
        if (weights[mid] <= w) {
            m = mid;
        } else {
            lo = mid + 1;
        }
    }
    return m;
}

// Counts slot i and its ancestors. Before its count grows, each node moves to the lowest
// slot that holds no more than its old weight. Both hold that weight when the tree is in
// weight order, so the exchange moves the subtrees and the count lands on the lower slot.
template <int S>
void countUpwards(AdaptiveModel<S>& model, int i)
{
    std::uint32_t* const weights = model.weights;
    while (i > 0) {
        const std::uint32_t w = weights[i];
        if (weights[i - 1] <= w) {
            const int m = lowestSlotOfWeight(weights, i - 1, w);
            exchangeNodes(model, i, m);
            i = m;
        }
        weights[i] = weights[i] + 1;
        i = model.parents[i];
    }
    if (i == 0) {
        ++weights[0];  // the root is counted last and never moves
    }
}

} // namespace

template <int S>
void adaptModel(AdaptiveModel<S>& model, int symbol)
{
    if (model.weights[0] == kRescaleWeight) {
        rescaleModel(model);
    }
    countUpwards(model, model.leafIndex[symbol]);
}

namespace detail {

template <int S>
void countFromSlot(AdaptiveModel<S>& model, int slot)
{
    countUpwards(model, slot);
}

} // namespace detail

template void initModel(SmallModel&);
template void initModel(PairModel&);
template void insertSymbol(SmallModel&, int);
template void insertSymbol(PairModel&, int);
template void adaptModel(SmallModel&, int);
template void adaptModel(PairModel&, int);
template void detail::countFromSlot(SmallModel&, int);
template void detail::countFromSlot(PairModel&, int);

} // namespace qrb
