#include "encoder/costed_row_coder.hpp"

#include "encoder/line_cursor.hpp"
#include "encoder/row_coder.hpp"
#include "encoder/row_store.hpp"
#include "entropy/mode_stream.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qrb {

namespace {

// A fixed preference per mode, in bits, added to what the models say: the order of a
// two-dimensional T.4 coder (pass, then vertical by offset, horizontal last). Without it
// the many near-ties of whole-bit code lengths are broken differently from row to row, the
// pair statistics spread out and every later symbol costs more; with it the choice departs
// from the fixed order only where the models make that clearly cheaper.
constexpr float kModePreference[12] = {7, 5, 3, 1, 0, 2, 4, 6, 8, 20, 0, 0};

// A V0 that turns a single V0 into a repeat pays for the count; later ones are nearly free.
constexpr float kSeriesStart = 2.0f;
constexpr float kSeriesStep = 0.05f;

// Exact pair costs in the models' current state, each (context, first mode) row of them
// computed when first asked for and kept until a model it comes from changes.
class PairCosts {
public:
    PairCosts(const ModeWriter& writer, CostedScratch& scratch) : writer_(writer), s_(scratch) {}

    const PairCostRow& row(int context, int first)
    {
        PairCostRow& row = s_.pairCosts[context][first];
        const std::uint64_t version = writer_.pairCostsVersion(context);
        if (!row.known || row.version != version) [[unlikely]] {
            row.known = true;
            row.version = version;
            int costs[12];
            writer_.pairCosts(context, first, costs);
            for (int second = VR4; second <= Repeat; ++second) {
                row.pair[second] = static_cast<float>(costs[second]);
            }
            // The part of a pair's cost charged when its first mode is chosen: half the
            // cheapest pair it can begin (a Repeat, which only follows the search, aside).
            // The rest is charged with the second, so that a whole pair costs exactly what
            // it will be written in.
            float best = row.pair[V0];
            for (int second = VR4; second <= Pass; ++second) {
                best = row.pair[second] < best ? row.pair[second] : best;
            }
            row.firstShare = best / 2;
        }
        return row;
    }

private:
    const ModeWriter& writer_;
    CostedScratch& s_;
};

// The cheapest coding of each run length in the run models' current state, each found
// once per row: a span is priced both as the first run of its own node's Horizontal and
// as the second run of the node before.
class RunCosts {
public:
    RunCosts(const EncoderModels& models, bool narrowRuns, CostedScratch& scratch)
        : models_(models), narrowRuns_(narrowRuns), s_(scratch)
    {
    }

    // Bits of the cheapest coding of `run`; negative when it has none.
    float cost(int colour, std::uint32_t run)
    {
        RunCost& known = s_.runCosts[colour][run];
        if (known.stamp != s_.stamp) [[unlikely]] {
            int bits = 0;
            const RunChunks chunks = chooseRunChunks(models_, colour, run, narrowRuns_, bits);
            known.stamp = s_.stamp;
            known.bits = chunks.count == 0 ? -1.0f : static_cast<float>(bits);
        }
        return known.bits;
    }

private:
    const EncoderModels& models_;
    bool narrowRuns_;
    CostedScratch& s_;
};

struct Search {
    const CodingRules& rules;
    CostedScratch& scratch;
    PairCosts pairs;
    RunCosts runs;
    // The first change of each list beyond the position being expanded; positions are
    // expanded in increasing order.
    std::uint32_t referenceAt = 0;
    std::uint32_t rowAt = 0;
    // The row's stamp, held here: the compiler cannot tell that writing a label leaves it.
    std::uint16_t stamp = 0;

    // What `mode` adds after pair state `state`, found once per row.
    const StateMove& move(int state, int mode)
    {
        StateMove& move = scratch.moves[state][mode];
        if (move.stamp != stamp) [[unlikely]] {
            move.stamp = stamp;
            const int parity = state < 12 ? 0 : 1;
            const int prev = parity == 0 ? state : (state - 12) % 12;
            const int context = parity == 0 ? 0 : (state - 12) / 12;
            float exact = 0;
            if (mode == V0 && (prev == V0 || prev == Repeat)) {
                // A V0 that turns a single V0 into a repeat pays for the count; later ones
                // are nearly free.
                exact = prev == V0 ? kSeriesStart : kSeriesStep;
                move.next = static_cast<std::int16_t>(pairState(Repeat, parity, context));
            } else if (parity == 0) {
                exact = pairs.row(prev, mode).firstShare;
                move.next = static_cast<std::int16_t>(pairState(mode, 1, prev));
            } else {
                // A series of V0 steps was charged as a V0 when it began and is written as
                // a Repeat.
                const int chargedFirst = prev == Repeat ? static_cast<int>(V0) : prev;
                const float pair = pairs.row(context, prev).pair[mode];
                exact = pair - pairs.row(context, chargedFirst).firstShare;
                move.next = static_cast<std::int16_t>(pairState(mode, 0, 0));
            }
            move.cost = kModePreference[mode] + exact;
        }
        return move;
    }

    // Positions in the order they are expanded; every way of finishing the row meets at
    // the last key.
    static std::uint32_t keyOf(std::uint32_t a0, int colour, std::uint32_t width)
    {
        if (a0 >= width) {
            return 2 * width + 2;
        }
        return 2 * a0 + (a0 == 0 && colour == 0 ? 1u : 0u);
    }

    // Every mode moves a0 on to a later key, so a node is complete once it is the open
    // node nearest the row start, and no label ever reaches a node already expanded.
    PathNode& nodeAt(std::uint32_t a0, int colour)
    {
        const std::uint32_t width = rules.width;
        const std::uint32_t key = keyOf(a0, colour, width);
        if (scratch.keyRow[key] == scratch.rowStamp) {
            return scratch.nodes[static_cast<std::size_t>(scratch.nodeOfKey[key])];
        }
        const auto index = static_cast<std::int32_t>(scratch.nodeCount++);
        scratch.keyRow[key] = scratch.rowStamp;
        scratch.nodeOfKey[key] = index;
        scratch.open.push_back({key, index});
        // The nodes' room is made once per image: nodes never move while a row is
        // searched, and a node's labels are written before they are read.
        PathNode& node = scratch.nodes[static_cast<std::size_t>(index)];
        node.a0 = a0 < width ? a0 : width;
        node.colour = colour;
        node.start = false;
        node.labelCount = 0;
        for (PathLabel& label : node.labels) {
            label.state = -1;
        }
        return node;
    }

    // Labels that agree on where the pair stands compete; the others live side by side,
    // the dearest giving way when the node is full.
    // The new label is written field by field where it lands: a label put together first
    // and copied whole would be read back before its parts have left the store buffer.
    //
    // Written with few branches: whether a label wins is as good as random.
    static void relax(PathNode& node, int state, float cost, std::int32_t backNode, int backLabel, int mode,
                      bool restOfLine = false)
    {
        static_assert(PathNode::kLabels == 3);
        PathLabel* labels = node.labels;
        // Slots not yet in use hold state -1, which matches nothing.
        const int match = labels[0].state == state ? 0 : labels[1].state == state ? 1 : labels[2].state == state ? 2 : -1;
        int slot = match;
        if (match < 0) {
            const int count = node.labelCount;
            if (count < PathNode::kLabels) {
                node.labelCount = count + 1;
                slot = count;
            } else {
                // The dearest label gives way, the first of equals.
                const int worst = labels[1].cost > labels[0].cost ? 1 : 0;
                slot = labels[2].cost > labels[worst].cost ? 2 : worst;
                if (!(cost < labels[slot].cost)) {
                    return;
                }
            }
        } else if (!(cost < labels[match].cost)) {
            return;
        }
        PathLabel& label = labels[slot];
        label.cost = cost;
        label.backNode = backNode;
        label.state = static_cast<std::int16_t>(state);
        label.backLabel = static_cast<std::int8_t>(backLabel);
        label.mode = static_cast<std::int8_t>(mode);
        label.restOfLine = restOfLine;
    }

    // Takes the open node nearest the row start.
    std::int32_t takeNearest()
    {
        std::vector<OpenNode>& open = scratch.open;
        std::size_t best = 0;
        for (std::size_t i = 1; i < open.size(); ++i) {
            if (open[i].key < open[best].key) {
                best = i;
            }
        }
        const std::int32_t index = open[best].index;
        open[best] = open.back();
        open.pop_back();
        return index;
    }

    void expand(std::int32_t index)
    {
        const std::uint32_t width = rules.width;
        const PathNode& node = scratch.nodes[static_cast<std::size_t>(index)];
        const std::uint32_t a0 = node.a0;
        const int colour = node.colour;
        LineCursor at;
        at.a0 = a0;
        at.colour = colour;

        // b1 and b2 from the reference row's changes: b1 is the first change beyond a0
        // (or at 0 for the first mode of the row, the reference row being preceded by a
        // pixel of colour 1) whose pixel is not of the current colour.
        const ChangeList& ref = scratch.referenceChanges;
        const std::uint32_t* refAt = ref.at.data();
        while (refAt[referenceAt] <= a0) {
            ++referenceAt;
        }
        std::uint32_t b2 = width;
        if (node.start && ref.firstPixel == 0) {
            at.b1 = 0;
            b2 = refAt[0];
        } else {
            std::uint32_t j = referenceAt;
            if (j < ref.count && ref.pixelAtChange(j) == colour) {
                ++j;
            }
            at.b1 = refAt[j];
            b2 = at.b1 < width ? refAt[j + 1] : width;
        }

        // The span of the current colour from a0 on, and the change after it.
        const ChangeList& own = scratch.rowChanges;
        const std::uint32_t* ownAt = own.at.data();
        while (ownAt[rowAt] <= a0) {
            ++rowAt;
        }
        const int pixel = own.firstPixel ^ static_cast<int>(rowAt & 1);
        const std::uint32_t target = pixel != colour ? a0 : ownAt[rowAt];
        const std::uint32_t a2 = target >= width ? width : (target == a0 ? ownAt[rowAt] : ownAt[rowAt + 1]);

        const bool passFits = at.b1 < width && (b2 < target || (b2 == width && target == width));
        int verticals[9];
        int verticalCount = 0;
        if (target > a0 && target < width) {
            // Neither held at a0 nor drawn past the width: only the mode whose offset from
            // b1 is the span's end can fit, and a VL at b1 = width may be carried.
            const std::int64_t offset = std::int64_t{target} - std::int64_t{at.b1};
            if (offset >= -4 && offset <= 4 && !(offset < 0 && at.b1 == width && rules.carryVl)) {
                verticals[verticalCount++] = static_cast<int>(V0 - offset);
            }
        } else {
            for (int mode = VR4; mode <= VL4; ++mode) {
                if (verticalFits(mode, at, target, width, rules.carryVl)) {
                    verticals[verticalCount++] = mode;
                }
            }
        }
        const float run1 = runs.cost(colour, target - a0);
        float run2 = target < width ? runs.cost(colour ^ 1, a2 - target) : -1.0f;
        bool restOfLine = false;
        if (a2 == width) {
            const float zero = runs.cost(colour ^ 1, 0);
            if (run2 < 0 || zero < run2) {
                run2 = zero;
                restOfLine = true;
            }
        }
        const bool horizontalFits = run1 >= 0 && run2 >= 0;

        // The nodes each mode leads to, all later than this one.
        PathNode* passNode = passFits ? &nodeAt(b2, colour) : nullptr;
        PathNode* verticalNode = verticalCount > 0 ? &nodeAt(target, colour ^ 1) : nullptr;
        PathNode* horizontalNode = horizontalFits ? &nodeAt(a2, colour) : nullptr;
        const PathNode& from = scratch.nodes[static_cast<std::size_t>(index)];
        const int labels = from.labelCount;

        for (int l = 0; l < labels; ++l) {
            const float cost = from.labels[l].cost;
            const int state = from.labels[l].state;
            if (passNode != nullptr) {
                const StateMove& m = move(state, Pass);
                relax(*passNode, m.next, cost + m.cost, index, l, Pass);
            }
            for (int v = 0; v < verticalCount; ++v) {
                const StateMove& m = move(state, verticals[v]);
                relax(*verticalNode, m.next, cost + m.cost, index, l, verticals[v]);
            }
            if (horizontalNode != nullptr) {
                const StateMove& m = move(state, Horizontal);
                relax(*horizontalNode, m.next, cost + m.cost + run1 + run2, index, l, Horizontal, restOfLine);
            }
        }
    }
};

PathLabel startLabel(const StepStream& steps)
{
    const ModeWriter& writer = steps.writer();
    int prev = writer.context();
    int parity = 0;
    int context = 0;
    if (writer.awaitingSecond()) {
        prev = writer.pendingFirst();
        parity = 1;
        context = writer.context();
    }
    if (steps.pendingV0() > 0) {
        // The series is one more mode, not yet written.
        if (parity == 1) {
            parity = 0;
        } else {
            context = prev;
            parity = 1;
        }
        prev = steps.pendingV0() == 1 ? V0 : Repeat;
    }
    PathLabel label;
    label.state = static_cast<std::int16_t>(pairState(prev, parity, context));
    return label;
}

// The number of V0 steps that rebuild a copy of the reference row: each takes a0 to b1.
std::uint32_t copySteps(const ChangeList& ref, std::uint32_t width)
{
    // b1 is ref.at[j], or position 0 while j is -1.
    std::int64_t j = ref.firstPixel == 0 ? -1 : 0;
    std::uint32_t steps = 0;
    for (int colour = 1;; colour ^= 1) {
        ++steps;
        const std::uint32_t b1 = j < 0 ? 0 : ref.at[static_cast<std::size_t>(j)];
        if (b1 >= width) {
            return steps;
        }
        // The next b1 after a V0: the first change beyond b1 not of the new colour.
        auto k = static_cast<std::uint32_t>(j + 1);
        if (k < ref.count && ref.pixelAtChange(k) == (colour ^ 1)) {
            ++k;
        }
        j = k;
    }
}

} // namespace

RowResult codeRowCosted(const std::uint8_t* reference, const std::uint8_t* row, const CodingRules& rules,
                        StepStream& steps, CostedScratch& scratch)
{
    const std::uint32_t width = rules.width;
    if (scratch.referenceChanges.row != reference) {
        listChanges(reference, width, scratch.referenceChanges);
    }
    if (sameWithinWidth(reference, row, width)) {
        // A copy of the reference row: V0 steps only, which the repeats make nearly free.
        // It becomes the next reference with the same changes.
        for (std::uint32_t n = copySteps(scratch.referenceChanges, width); n > 0; --n) {
            steps.putStep(V0);
        }
        scratch.referenceChanges.row = row;
        return RowResult::Done;
    }
    listChanges(row, width, scratch.rowChanges);

    scratch.open.clear();
    // At most one node per position and colour, and the end.
    const std::size_t keys = 2 * std::size_t{width} + 3;
    if (scratch.keyRow.size() != keys) {
        scratch.nodes.resize(keys);
        // Runs from 0 to the width.
        scratch.runCosts[0].assign(std::size_t{width} + 1, RunCost{});
        scratch.runCosts[1].assign(std::size_t{width} + 1, RunCost{});
        scratch.keyRow.assign(keys, 0);
        scratch.nodeOfKey.assign(keys, -1);
        scratch.rowStamp = 0;
    }
    if (++scratch.rowStamp == 0) {
        std::fill(scratch.keyRow.begin(), scratch.keyRow.end(), 0);
        scratch.rowStamp = 1;
    }
    // Mode costs are found again in every row: the models change as a row is written.
    if (++scratch.stamp == 0) {
        for (auto& moves : scratch.moves) {
            for (StateMove& move : moves) {
                move.stamp = 0;
            }
        }
        for (auto& costs : scratch.runCosts) {
            for (RunCost& cost : costs) {
                cost.stamp = 0;
            }
        }
        scratch.stamp = 1;
    }
    Search search{rules, scratch, PairCosts(steps.writer(), scratch),
                  RunCosts(steps.writer().models(), rules.narrowRuns, scratch)};
    search.stamp = scratch.stamp;

    PathNode start;
    start.start = true;
    start.labelCount = 1;
    start.labels[0] = startLabel(steps);
    start.labels[1].state = -1;
    start.labels[2].state = -1;
    scratch.nodes[0] = start;
    scratch.nodeCount = 1;
    scratch.open.push_back({0, 0});
    scratch.keyRow[0] = scratch.rowStamp;
    scratch.nodeOfKey[0] = 0;
    std::int32_t end = -1;
    while (!scratch.open.empty()) {
        const std::int32_t index = search.takeNearest();
        if (scratch.nodes[static_cast<std::size_t>(index)].a0 >= width) {
            end = index;
            break;
        }
        search.expand(index);
    }
    if (end < 0) {
        return rules.narrowRuns ? RowResult::NeedsWideRuns : RowResult::Unexpressible;
    }

    // The cheapest way of finishing, traced back to the row start.
    const PathNode& last = scratch.nodes[static_cast<std::size_t>(end)];
    int best = 0;
    for (int l = 1; l < last.labelCount; ++l) {
        if (last.labels[l].cost < last.labels[best].cost) {
            best = l;
        }
    }
    scratch.path.clear();
    for (std::int32_t node = end, label = best; scratch.nodes[static_cast<std::size_t>(node)].labels[label].backNode >= 0;) {
        const PathNode& here = scratch.nodes[static_cast<std::size_t>(node)];
        const PathLabel& arrival = here.labels[label];
        const PathNode& prior = scratch.nodes[static_cast<std::size_t>(arrival.backNode)];
        PathStep step;
        step.mode = arrival.mode;
        step.colour = prior.colour;
        if (arrival.mode == Horizontal) {
            // The runs end at the span's end and at the node the mode reached.
            const std::uint32_t target = spanEnd(row, prior.a0, prior.colour, width);
            step.run1 = target - prior.a0;
            step.run2 = arrival.restOfLine ? 0 : here.a0 - target;
        }
        scratch.path.push_back(step);
        node = arrival.backNode;
        label = arrival.backLabel;
    }

    for (auto step = scratch.path.rbegin(); step != scratch.path.rend(); ++step) {
        steps.putStep(step->mode);
        if (step->mode == Horizontal) {
            const int colour = step->colour;
            int cost = 0;
            const RunChunks first = chooseRunChunks(steps.writer().models(), colour, step->run1, rules.narrowRuns, cost);
            const RunChunks second =
                chooseRunChunks(steps.writer().models(), colour ^ 1, step->run2, rules.narrowRuns, cost);
            steps.putRuns(colour, first, second);
        }
    }
    // This row is the next one's reference.
    std::swap(scratch.referenceChanges, scratch.rowChanges);
    return RowResult::Done;
}

} // namespace qrb
