#include "image/line_rebuild.hpp"

#include "entropy/always_inline.hpp"
#include "entropy/run_length.hpp"
#include "image/row_primitives.hpp"
#include "image/row_words.hpp"

#include <bit>

namespace qrb {

namespace {

// The positions of one rebuild. Positions are unsigned 32-bit and wrap as such.
struct Cursor {
    std::uint32_t a0 = 0;
    int colour = 1;  // the pixel value of the span the next mode codes
    std::uint32_t b1 = 0;
};

// b1 for the colour about to be coded: the first changing element of the reference row
// after a0 whose pixel is not of that colour, or the width. Once a0 has reached the width
// it is the width. Together the same as the next change after a0 followed, when that
// lands on a pixel of the colour, by the change after it; in one pass over the words:
// the first q > a0 with pixel q - 1 of the colour and pixel q not. `length` is the row
// buffer's length: the words are read from it whole where they fit, and what lies past
// the width only ever gives a change at the width or beyond, which the cap hides.
inline std::uint32_t findB1(const std::uint8_t* reference, std::uint32_t length, std::uint32_t a0,
                            std::uint32_t width, int colour)
{
    if (a0 >= width) {
        return width;
    }
    const std::uint64_t flip = colour != 0 ? 0 : ~std::uint64_t{0};
    // Bits set where the pixel is of the colour.
    auto ofColour = [&](std::uint32_t byte) {
        return (length - byte >= 8 ? loadWord(reference + byte) : loadWordPart(reference + byte, length - byte)) ^ flip;
    };
    std::uint32_t p = a0 >> 3;
    std::uint64_t same = ofColour(p);
    // Positions up to a0 are not candidates, so the word's first pixel needs no pixel before it.
    std::uint64_t ends = (same >> 1) & ~same & (~std::uint64_t{0} >> ((a0 & 7) + 1));
    while (ends == 0) {
        const std::uint64_t lastOfWord = same << 63;
        p += 8;
        if (8 * p >= width) {
            return width;
        }
        same = ofColour(p);
        ends = ((same >> 1) | lastOfWord) & ~same;
    }
    const std::uint32_t q = 8 * p + static_cast<std::uint32_t>(std::countl_zero(ends));
    return q < width ? q : width;
}

} // namespace

bool rebuildBlankRow(const RowNotes& referenceNotes, std::uint8_t* current, RowNotes& currentNotes,
                     ModeStream& modes, const CarryState& carry, RowGeometry geometry)
{
    const std::uint32_t width = geometry.width;
    const std::uint32_t bound = referenceNotes.tail.changeBound();
    const std::uint32_t steps = bound == 0 ? 1 : bound == 1 ? 2 : 0;
    if (width == 0 || steps == 0 || freeV0Steps(modes, carry, steps) != steps) {
        return false;
    }
    takeFreeV0Steps(modes, steps);
    RowChangesWriter changes(currentNotes.changes);
    if (steps == 1) {
        fillSpan(current, geometry.bytesPerLine + 1, 0, width);
        changes.span(0, width);
        currentNotes.tail = RowTail::rebuilt(width, 0, width);
    } else {
        currentNotes.tail = RowTail::rebuilt(width, 0, RowTail::kNoRun);
    }
    changes.finish(width);
    return true;
}

RowOutcome rebuildRow(const std::uint8_t* reference, std::uint8_t* current, DecoderState& state,
                      CarryState& carry, RowGeometry geometry, LineRules rules)
{
    const RowNotes referenceNotes;
    RowNotes currentNotes;
    return rebuildRow(reference, referenceNotes, current, currentNotes, state, carry, geometry, rules);
}

QRB_FLATTEN RowOutcome rebuildRow(const std::uint8_t* reference, const RowNotes& referenceNotes, std::uint8_t* current,
                      RowNotes& currentNotes, DecoderState& state, CarryState& carry, RowGeometry geometry,
                      LineRules rules)
{
    const std::uint32_t width = geometry.width;
    const std::uint32_t length = geometry.bytesPerLine + 1;
    // Past 2^31 - 1 pixels a change search's reach, a signed 32-bit difference, ends short
    // of the width; such rows take b1 from the two searches themselves and no tail.
    const bool beyondSearchReach = width > 0x7FFFFFFFu;
    // No search from this position or later finds a change on the reference row.
    const std::uint32_t searchBound =
        beyondSearchReach ? RowTail::unknown().changeBound() : referenceNotes.tail.changeBound();
    const auto blankFrom = [&](std::uint32_t position) { return position + 1 >= searchBound; };
    // A listed reference row gives b1 and b2 from its list; otherwise its bytes are searched.
    const bool listed = referenceNotes.changes.listed && !beyondSearchReach;
    RowChangesWalk walk(referenceNotes.changes);
    Cursor at;
    // The reference row counts as preceded by a pixel of colour 1.
    at.b1 = listed               ? walk.firstB1()
            : searchBound == 0   ? width
            : pixelAt(reference, 0) == 0 ? 0
                                         : nextChange(reference, 0, width);

    // The row's last run of set pixels below the width, for its tail.
    std::uint32_t runStart = 0;
    std::uint32_t runEnd = RowTail::kNoRun;
    RowChangesWriter changes(currentNotes.changes);
    auto draw = [&](std::uint32_t from, std::uint32_t count) {
        fillSpan(current, length, from, count);
        if (count != 0 && from < width) {
            runStart = from == runEnd ? runStart : from;  // a run that meets the last continues it
            runEnd = count < width - from ? from + count : width;
            changes.span(from, runEnd);
        }
    };
    // However the rebuild ends, the notes describe the row as drawn.
    struct NoteRow {
        RowNotes& notes;
        RowChangesWriter& changes;
        std::uint32_t width;
        const std::uint32_t& runStart;
        const std::uint32_t& runEnd;
        ~NoteRow()
        {
            notes.tail = RowTail::rebuilt(width, runStart, runEnd);
            changes.finish(width);
        }
    } noteRow{currentNotes, changes, width, runStart, runEnd};
    auto carryOver = [&](std::int32_t mode) {
        carry.mode = mode;
        carry.pending = true;
        return width;
    };

    BitCursor bits(state.bits);
    for (;;) {
        if (!fetchMode(state, carry, bits)) {
            return RowOutcome::InvalidMode;
        }
        const std::int32_t mode = state.modes.currentMode;
        if (state.bits.atEnd) {
            return RowOutcome::Done;
        }
        if (mode < VR4 || mode > Pass) {
            return RowOutcome::InvalidMode;
        }

        if (mode <= VL4) {
            // a1 = b1 + 4 - mode, with a VL mode's a1 not left of a0 (an offset beyond b1
            // wraps above every position); then the carry at the line end. One formula
            // for the nine, without a jump by mode.
            std::uint32_t a1 = at.b1 + static_cast<std::uint32_t>(4 - mode);
            const bool vl = mode > V0;
            a1 = vl && a1 < at.a0 ? at.a0 : a1;
            if (at.b1 == width && mode != V0 && (!vl || rules.carryVlAtLineEnd)) [[unlikely]] {
                a1 = carryOver(mode);
            }
            if (at.colour == 1) {
                draw(at.a0, a1 - at.a0);
            }
            at.colour ^= 1;
            at.a0 = a1;
        } else if (mode == Pass) {
            const std::uint32_t a1 = at.b1 == width ? carryOver(Pass)
                                     : listed            ? walk.b2()
                                     : blankFrom(at.b1)  ? width
                                                         : nextChange(reference, at.b1, width);
            if (at.colour == 1) {
                draw(at.a0, a1 - at.a0);
            }
            at.a0 = a1;
        } else {
            // Both runs are read before either is drawn.
            const std::int32_t first = readRun(state, at.colour, rules.narrowRuns, bits);
            if (first < 0) {
                return RowOutcome::InvalidMode;
            }
            const std::int32_t second = readRun(state, at.colour ^ 1, rules.narrowRuns, bits);
            if (second < 0) {
                return RowOutcome::InvalidMode;
            }
            if (at.colour == 1) {
                draw(at.a0, static_cast<std::uint32_t>(first));
            }
            at.a0 += static_cast<std::uint32_t>(first);
            // A second run of 0 stands for the rest of the line.
            const std::uint32_t span = second != 0 ? static_cast<std::uint32_t>(second) : width - at.a0;
            if (at.colour == 0) {
                draw(at.a0, span);
            }
            at.a0 += span;
        }

        if (at.a0 >= width) {
            at.a0 = width;
            return RowOutcome::Done;
        }
        if (listed) {
            at.b1 = walk.b1After(at.a0, at.colour);
        } else if (beyondSearchReach) {
            at.b1 = nextChange(reference, at.a0, width);
            if (pixelAt(reference, at.b1) == at.colour) {
                at.b1 = nextChange(reference, at.b1, width);
            }
        } else {
            at.b1 = blankFrom(at.a0) ? width : findB1(reference, length, at.a0, width, at.colour);
        }
    }
}

} // namespace qrb
