#include "encoder/row_coder.hpp"

#include "encoder/costed_row_coder.hpp"
#include "encoder/line_cursor.hpp"
#include "entropy/mode_stream.hpp"

namespace qrb {

namespace {

// Vertical modes by growing offset, the order in which the plain choice tries them.
constexpr int kVerticalOrder[] = {V0, VR1, VL1, VR2, VL2, VR3, VL3, VR4, VL4};

// The vertical mode that ends the span exactly at `target`, or -1. A span that reaches the
// width may be drawn past it: the decoder holds a0 to the width.
int fittingVertical(const LineCursor& at, std::uint32_t target, const CodingRules& rules)
{
    for (int mode : kVerticalOrder) {
        if (verticalFits(mode, at, target, rules.width, rules.carryVl)) {
            return mode;
        }
    }
    return -1;
}

// The first fitting mode in the order pass, vertical, horizontal.
RowResult codeRowPlain(const std::uint8_t* reference, const std::uint8_t* row, const CodingRules& rules,
                  StepStream& steps)
{
    const std::uint32_t width = rules.width;
    const EncoderModels& models = steps.writer().models();
    LineCursor at;
    at.b1 = firstB1(reference, width);

    for (;;) {
        const std::uint32_t target = spanEnd(row, at.a0, at.colour, width);
        const std::uint32_t b2 = at.b1 < width ? nextChange(reference, at.b1, width) : width;

        if (at.b1 < width && (b2 < target || (b2 == width && target == width))) {
            steps.putStep(Pass);
            at.a0 = b2;
        } else if (const int mode = fittingVertical(at, target, rules); mode >= 0) {
            steps.putStep(mode);
            at.a0 = target;
            at.colour ^= 1;
        } else {
            const std::uint32_t a2 = target < width ? nextChange(row, target, width) : width;
            int cost1 = 0;
            int cost2 = 0;
            const RunChunks first = chooseRunChunks(models, at.colour, target - at.a0, rules.narrowRuns, cost1);
            // A second run of 0 stands for the rest of the line.
            RunChunks second = chooseRunChunks(models, at.colour ^ 1, a2 == width ? 0 : a2 - target,
                                               rules.narrowRuns, cost2);
            if (a2 == width && target < width) {
                int costFull = 0;
                const RunChunks full =
                    chooseRunChunks(models, at.colour ^ 1, a2 - target, rules.narrowRuns, costFull);
                if (full.count != 0 && costFull < cost2) {
                    second = full;
                }
            }
            if (first.count == 0 || second.count == 0) {
                if (rules.narrowRuns) {
                    return RowResult::NeedsWideRuns;
                }
                return RowResult::Unexpressible;
            }
            steps.putStep(Horizontal);
            steps.putRuns(at.colour, first, second);
            at.a0 = a2;
        }

        if (at.a0 >= width) {
            return RowResult::Done;
        }
        at.b1 = nextB1(reference, at.a0, at.colour, width);
    }
}

} // namespace

RowResult codeRow(const std::uint8_t* reference, const std::uint8_t* row, const CodingRules& rules,
                  StepStream& steps, CostedScratch& scratch)
{
    if (rules.choice == ModeChoice::Plain) {
        return codeRowPlain(reference, row, rules, steps);
    }
    return codeRowCosted(reference, row, rules, steps, scratch);
}

} // namespace qrb
