#include "reference_rules.hpp"

#include <cstring>
#include <utility>

namespace qrb::reference {

namespace {

int pixel(const std::uint8_t* row, std::uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

void clear(std::uint8_t* row, std::uint32_t x)
{
    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~(0x80u >> (x & 7)));
}

} // namespace

std::uint32_t nextChange(const std::uint8_t* row, std::uint32_t start, std::uint32_t end)
{
    if (static_cast<std::int32_t>(end - start) <= 0) {
        return start;
    }
    const int colour = pixel(row, start);
    std::uint32_t q = start + 1;
    while (q < end && pixel(row, q) == colour) {
        ++q;
    }
    return q;
}

void fillSpan(std::uint8_t* row, std::uint32_t length, std::uint32_t start, std::uint32_t count)
{
    const std::uint64_t bits = std::uint64_t{length} * 8;
    for (std::uint64_t x = start; x < std::uint64_t{start} + count && x < bits; ++x) {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
    }
}

void synthesizeRow(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* synth, std::uint32_t width,
                   std::uint32_t bytesPerLine)
{
    std::memset(synth, 0xFF, bytesPerLine);
    auto bothClear = [&](std::uint32_t x) { return pixel(upper, x) == 0 && pixel(lower, x) == 0; };
    for (const std::uint32_t x : {0u, width - 1, 1u, width - 2, 2u, width - 3}) {
        if (x < width && bothClear(x)) {
            clear(synth, x);
        }
    }
    auto rule = [&](const std::uint8_t* p, const std::uint8_t* q, std::uint32_t x) {
        auto c = [](const std::uint8_t* r, std::uint32_t at) { return pixel(r, at) == 0; };
        if (!c(p, x - 1) || !c(p, x) || !c(p, x + 1)) {
            return;
        }
        if (c(q, x - 1) || c(q, x + 1) || (c(q, x - 2) && c(p, x + 2)) || (c(q, x + 2) && c(p, x - 2))) {
            clear(synth, x);
        }
        if (c(q, x - 3)) {
            clear(synth, x - 1);
        }
        if (c(q, x + 3)) {
            clear(synth, x + 1);
        }
    };
    for (std::uint32_t x = 3; width >= 7 && x <= width - 4; ++x) {
        if (pixel(upper, x) == pixel(lower, x)) {
            if (bothClear(x)) {
                clear(synth, x);
            }
        } else {
            rule(upper, lower, x);
            rule(lower, upper, x);
        }
    }
}

namespace {

// The plain statement works on the slots as whole node records, as the format describes
// them; the model's own arrays are read into them and written back.
template <int S>
struct Nodes {
    ModelNode at[AdaptiveModel<S>::kSlots];

    explicit Nodes(const AdaptiveModel<S>& m)
    {
        for (int s = 0; s < AdaptiveModel<S>::kSlots; ++s) {
            at[s] = nodeAt(m, s);
        }
    }
    void storeInto(AdaptiveModel<S>& m) const
    {
        for (int s = 0; s < AdaptiveModel<S>::kSlots; ++s) {
            setNode(m, s, at[s]);
        }
    }
};

template <int S>
void pointAt(AdaptiveModel<S>& m, ModelNode* nodes, int from, int to)
{
    if (nodes[from].isLeaf != 0) {
        m.leafIndex[nodes[from].link] = to;
    } else {
        nodes[nodes[from].link].parent = to;
        nodes[nodes[from].link + 1].parent = to;
    }
}

template <int S>
void rescale(AdaptiveModel<S>& m, ModelNode* nodes)
{
    const int n = m.nodeCount;
    int j = n - 1;
    for (int s = n - 1; s >= 0; --s) {
        if (nodes[s].isLeaf != 0) {
            nodes[j] = nodes[s];
            nodes[j].weight = (nodes[j].weight + 1) / 2;
            --j;
        }
    }
    for (int s = n - 2; j >= 0; s -= 2, --j) {
        const std::uint32_t w = nodes[s].weight + nodes[s + 1].weight;
        int k = j + 1;
        while (nodes[k].weight > w) {
            ++k;
        }
        --k;
        std::memmove(&nodes[j], &nodes[j + 1], static_cast<std::size_t>(k - j) * sizeof(ModelNode));
        nodes[k].weight = w;
        nodes[k].isLeaf = 0;
        nodes[k].link = s;
    }
    for (int s = n - 1; s >= 0; --s) {
        pointAt(m, nodes, s, s);
    }
    nodes[0].parent = -1;
}

} // namespace

template <int S>
void adaptModel(AdaptiveModel<S>& m, int symbol)
{
    Nodes<S> records(m);
    ModelNode* nodes = records.at;
    if (nodes[0].weight == kRescaleWeight) {
        rescale(m, nodes);
    }
    for (int i = m.leafIndex[symbol]; i != -1; i = nodes[i].parent) {
        const std::uint32_t w = ++nodes[i].weight;
        int low = i;
        while (low > 0 && nodes[low - 1].weight < w) {
            --low;
        }
        if (low != i) {
            pointAt(m, nodes, i, low);
            pointAt(m, nodes, low, i);
            std::swap(nodes[i].weight, nodes[low].weight);
            std::swap(nodes[i].isLeaf, nodes[low].isLeaf);
            std::swap(nodes[i].link, nodes[low].link);
            i = low;
        }
    }
    records.storeInto(m);
}

template void adaptModel(SmallModel&, int);
template void adaptModel(PairModel&, int);

} // namespace qrb::reference
