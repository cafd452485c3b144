#pragma once
// The costed mode choice: the cheapest sequence of modes that rebuilds the row, found as a
// shortest path over the positions a0 can take (the row's changes and the pass points),
// with each mode priced from the statistics of the pairs written so far and each run from
// the run models as they stand.

#include "encoder/change_list.hpp"
#include "encoder/step_stream.hpp"

#include <cstdint>
#include <vector>

namespace qrb {

struct CodingRules;
enum class RowResult;

// Where the mode stream stands after a mode: the last mode (Repeat for a series of V0
// steps) and, when the next mode is the second of a pair, the pair's context. Labels in the
// same pair state compete; the others live side by side.
//   0-11: the last mode, which begins the next pair (or is its context)
//   12 + 12 * context + last: the last mode is the first of a pair still open
inline constexpr int kPairStates = 12 + 12 * 12;

inline constexpr int pairState(int prev, int parity, int context)
{
    return parity == 0 ? prev : 12 + 12 * context + prev;
}

// One way of arriving at a position: the pair state, what it cost, where it came from.
// Small, since the search copies labels more than it does anything else.
struct PathLabel {
    float cost = 0;
    std::int32_t backNode = -1;
    std::int16_t state = 0;
    std::int8_t backLabel = -1;
    std::int8_t mode = 0;      // the mode that led here
    bool restOfLine = false;   // a Horizontal whose second run is coded as 0
};

// What a mode costs after a pair state, preference included, and the state it leads to.
struct StateMove {
    float cost;
    std::int16_t next;
    std::uint16_t stamp;  // valid in the row whose stamp it holds
};

// A mode of the chosen path, with the runs of a Horizontal.
struct PathStep {
    std::int8_t mode = 0;
    int colour = 1;  // the colour before the mode
    std::uint32_t run1 = 0;
    std::uint32_t run2 = 0;
};

struct PathNode {
    static constexpr int kLabels = 3;
    std::uint32_t a0 = 0;
    int colour = 1;
    bool start = false;
    int labelCount = 0;
    PathLabel labels[kLabels];
};

// A node not yet expanded, with its place in the order of expansion.
struct OpenNode {
    std::uint32_t key;
    std::int32_t index;
};

// The costs of the pairs of one context that begin with one mode, by second mode, and the
// share of them charged with the first mode.
struct PairCostRow {
    float pair[12];
    float firstShare;
    bool known = false;
    std::uint64_t version = 0;  // the writer's pairCostsVersion it was found in
};

// The bits of the cheapest coding of a run length; negative when it has none.
struct RunCost {
    float bits = 0;
    std::uint16_t stamp = 0;
};

// Buffers the search reuses from row to row.
struct CostedScratch {
    // Pair costs by context and first mode.
    PairCostRow pairCosts[12][12];
    // Mode costs after each pair state (modes 0-10), valid where their stamp is `stamp`:
    // the models change only once a row is written.
    StateMove moves[kPairStates][11] = {};
    std::uint16_t stamp = 0;  // 16 bits keep a move in 8 bytes
    // Run costs by pixel value and length, valid by the same stamp.
    std::vector<RunCost> runCosts[2];
    std::vector<PathNode> nodes;  // one per position key; the first nodeCount in use
    std::size_t nodeCount = 0;
    std::vector<OpenNode> open;
    std::vector<PathStep> path;
    // The node of each position key in the current row: valid where keyRow holds rowStamp.
    std::vector<std::int32_t> nodeOfKey;
    std::vector<std::uint32_t> keyRow;
    std::uint32_t rowStamp = 0;
    // The changes of the reference row and of the row being coded.
    ChangeList referenceChanges;
    ChangeList rowChanges;
};

RowResult codeRowCosted(const std::uint8_t* reference, const std::uint8_t* row, const CodingRules& rules,
                        StepStream& steps, CostedScratch& scratch);

} // namespace qrb
