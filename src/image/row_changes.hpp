#pragma once
// The changing elements of a rebuilt row below its width, in increasing order, noted as its
// spans are drawn, so that b1 and b2 on it as the next reference row come from a walk along
// the list instead of a search of its bytes. A row is preceded by a set pixel, so the
// entries at even indices are changes to a clear pixel and those at odd indices changes to
// a set one. Two entries equal to the width end the list.
//
// The list is exact because a row's pixels below the width are clear when its rebuild
// starts and are set only by its spans, which come in increasing order and do not
// overlap. A list has a fixed capacity; a row with more changes than fit is not listed, and
// the rebuild against it searches its bytes.

#include <cstdint>

namespace qrb {

struct RowChanges {
    std::uint32_t* at = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;  // entries noted, the two ends included; above capacity when they did not fit
    bool listed = false;      // the entries describe the row

    // The all-set row above row 0: no change at all.
    void setAllSet(std::uint32_t width)
    {
        listed = capacity >= 2;
        if (listed) {
            at[0] = width;
            at[1] = width;
            count = 2;
        }
    }
};

// Notes the spans of one row into a list, as they are drawn.
class RowChangesWriter {
public:
    explicit RowChangesWriter(RowChanges& list) : list_(list), at_(list.at), capacity_(list.capacity) {}
    RowChangesWriter(const RowChangesWriter&) = delete;
    RowChangesWriter& operator=(const RowChangesWriter&) = delete;

    // Pixels from .. end - 1 are set, end at most the width; `from` is not below the end of
    // the span before. A span that meets the one before continues it.
    void span(std::uint32_t from, std::uint32_t end)
    {
        if (from != covered_) {
            push(covered_);  // a clear stretch from the end of the last span (or from 0) ...
            push(from);      // ... up to this one
        }
        covered_ = end;
    }

    // Ends the list: the change after the last span, then the two ends.
    void finish(std::uint32_t width)
    {
        if (covered_ < width) {
            push(covered_);
        }
        push(width);
        push(width);
        list_.count = count_;
        list_.listed = count_ <= capacity_;
    }

private:
    void push(std::uint32_t position)
    {
        if (count_ < capacity_) {
            at_[count_] = position;
        }
        ++count_;
    }

    RowChanges& list_;
    std::uint32_t* at_;
    std::uint32_t capacity_;
    std::uint32_t count_ = 0;
    std::uint32_t covered_ = 0;  // pixels below this are final; the last of them is set (or the one before 0)
};

// Walks a listed reference row for b1 and b2 as a0 moves right along the row.
class RowChangesWalk {
public:
    explicit RowChangesWalk(const RowChanges& list) : at_(list.at) {}

    // b1 at the start of a row: the first change to a clear pixel, also at position 0.
    std::uint32_t firstB1()
    {
        b1Index_ = 0;
        return at_[0];
    }

    // b1 for a0 below the width: the first change after a0 to a pixel not of `colour`.
    std::uint32_t b1After(std::uint32_t a0, int colour)
    {
        while (at_[next_] <= a0) {
            ++next_;
        }
        // Changes to a clear pixel sit at even indices, to a set pixel at odd ones.
        b1Index_ = next_ + ((next_ ^ static_cast<std::uint32_t>(colour) ^ 1u) & 1u);
        return at_[b1Index_];
    }

    // b2: the change after b1, which must be below the width.
    std::uint32_t b2() const { return at_[b1Index_ + 1]; }

private:
    const std::uint32_t* at_;
    std::uint32_t next_ = 0;     // every entry before it is at a0 or left of it
    std::uint32_t b1Index_ = 0;  // the entry that b1 is
};

} // namespace qrb
