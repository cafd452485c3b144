#include "decoder/row_schedule.hpp"

#include "image/row_primitives.hpp"
#include "image/row_synthesis.hpp"

#include <cstring>
#include <utility>

namespace qrb {

namespace {

inline constexpr std::uint32_t kRowAlways = 1 | 2;
inline constexpr std::uint32_t kRowFirst = 4;
inline constexpr std::uint32_t kRowLast = 8;

// Rows reach the host in increasing index, each once, while fewer than the destination's
// height have been delivered. The last-row flag follows the file's recorded height.
void deliverRow(DecoderState& state, Host& host, const std::uint8_t* row)
{
    if (state.rowsDelivered >= host.imageHeight()) {
        return;
    }
    const std::int32_t index = state.rowsDelivered;
    std::uint32_t flags = kRowAlways;
    if (index == 0) {
        flags |= kRowFirst;
    }
    if (static_cast<std::uint32_t>(index) == host.recordedHeight() - 1) {
        flags |= kRowLast;
    }
    host.deliverRow(row, flags, index);
    ++state.rowsDelivered;
}

void releaseRows(DecoderState& state, Host& host, const RowBuffers& buffers)
{
    host.release(buffers.first, AllocationSite::FirstRowBufferReleased);
    host.release(buffers.second, AllocationSite::SecondRowBufferReleased);
    host.release(buffers.third, AllocationSite::ThirdRowBufferReleased);
    host.closeReader(state.bits.reader);
}

struct PairSchedule {
    std::int32_t oddHeight = 0;
    std::int32_t pairCount = 0;

    explicit PairSchedule(std::int32_t height) : oddHeight(height % 2), pairCount(height / 2 + height % 2) {}

    // The last pair of an odd height holds one coded row and no flag bit.
    bool isSingle(std::int32_t height, std::int32_t pairIndex) const
    {
        return oddHeight == 1 && pairIndex == height / 2;
    }
};

// A row buffer that is neither of two rows in use.
std::uint8_t* freeBuffer(const RowBuffers& buffers, const std::uint8_t* a, const std::uint8_t* b)
{
    for (std::uint8_t* buffer : {buffers.first, buffers.third, buffers.second}) {
        if (buffer != a && buffer != b) {
            return buffer;
        }
    }
    return nullptr;  // unreachable: three buffers, two excluded
}

} // namespace

RowsOutcome decodeRows(DecoderState& state, Host& host, RowGeometry geometry, ModeWord modeWord,
                       bool narrowRuns, const RowBuffers& buffers, RowSearch search)
{
    std::uint8_t* current = buffers.first;
    std::uint8_t* reference = buffers.second;
    std::uint8_t* synth = buffers.third;
    // What is noted of the two coded rows travels with their buffers.
    RowNotes currentNotes;
    RowNotes referenceNotes;
    currentNotes.changes = {state.changeLists[0], search == RowSearch::ChangeLists ? kRowChangesEntries : 0};
    referenceNotes.changes = {state.changeLists[1], currentNotes.changes.capacity};
    referenceNotes.tail = RowTail::allSet();
    referenceNotes.changes.setAllSet(geometry.width);
    const LineRules rules{modeWord.carriesVl(), narrowRuns};
    CarryState carry;
    RowsOutcome outcome;

    // A host that offers places gets its rows rebuilt there, with no copy. Such a row has
    // no spare byte: it is cleared, rebuilt and synthesised over its own (width + 7) / 8
    // bytes, which hold every pixel, and the fills stop at its end. Bits past the width
    // are never read as pixels, so the rows are the same either way. The row buffers then
    // serve only as the all-set row above row 0.
    const bool inPlace = geometry.width != 0 && geometry.width <= 0x7FFFFFFFu && host.rowPlace(0) != nullptr;
    const RowGeometry rowGeometry = inPlace ? RowGeometry{geometry.width, (geometry.width + 7) / 8 - 1} : geometry;
    const std::uint32_t clearBytes = inPlace ? rowGeometry.bytesPerLine + 1 : geometry.bytesPerLine;
    auto placeOf = [&](std::int32_t index, std::uint8_t* buffer) {
        std::uint8_t* place = index < host.imageHeight() ? host.rowPlace(index) : nullptr;
        return place != nullptr ? place : buffer;
    };

    std::int32_t height = host.imageHeight();
    PairSchedule schedule(height);
    std::int32_t pairIndex = 0;
    bool secondRowPending = false;

    for (bool more = schedule.pairCount > 0; more;) {
        const bool single = schedule.isSingle(height, pairIndex);
        const bool synthesised = modeWord.hasSynthesisFlags() && !single && readBit(state.bits) == 1;

        for (;;) {
            if (state.bits.atEnd) {
                more = false;
                break;
            }
            if (inPlace) {
                // In a synthesised pair the coded row comes second.
                const bool second = synthesised && !secondRowPending && !single;
                current = placeOf(state.rowsDelivered + (second ? 1 : 0), freeBuffer(buffers, reference, nullptr));
            }
            std::memset(current, 0, clearBytes);
            const bool blank = search == RowSearch::ChangeLists &&
                               rebuildBlankRow(referenceNotes, current, currentNotes, state.modes, carry, rowGeometry);
            if (!blank &&
                rebuildRow(reference, referenceNotes, current, currentNotes, state, carry, rowGeometry, rules) ==
                    RowOutcome::InvalidMode) {
                releaseRows(state, host, buffers);
                outcome.result = LoadResult::InvalidMode;
                outcome.rowsDecoded = state.rowsDelivered;
                return outcome;
            }
            if (secondRowPending || single) {
                secondRowPending = false;
                deliverRow(state, host, current);
                break;
            }
            if (!synthesised) {
                // The first row of a plain pair; its second row is coded against it.
                deliverRow(state, host, current);
                std::swap(current, reference);
                std::swap(currentNotes, referenceNotes);
                secondRowPending = true;
                continue;
            }
            if (inPlace) {
                synth = placeOf(state.rowsDelivered, freeBuffer(buffers, reference, current));
            }
            synthesizeRow(reference, current, synth, geometry.width, clearBytes);
            deliverRow(state, host, synth);
            deliverRow(state, host, current);
            break;
        }
        if (!more || single) {
            break;
        }
        std::swap(current, reference);
        std::swap(currentNotes, referenceNotes);
        ++pairIndex;
        height = host.imageHeight();
        schedule = PairSchedule(height);
        more = pairIndex < schedule.pairCount;
    }

    outcome.rowsDecoded = state.rowsDelivered;
    // After an early end: one more row, whatever `current` holds now.
    if (state.rowsDelivered < host.imageHeight()) {
        deliverRow(state, host, current);
    }
    releaseRows(state, host, buffers);
    return outcome;
}

} // namespace qrb
