#pragma once
// Where a rebuilt row's last changing element lies, noted from its last run of set pixels
// as its spans are drawn, so that the searches on it as the next reference row stop there
// instead of crossing the blank rest of the line. It is exact because a row's pixels below
// the width are clear when its rebuild starts and are set only by its spans, which come in
// increasing order and do not overlap.

#include <cstdint>

namespace qrb {

class RowTail {
public:
    RowTail() : RowTail(kUnknown) {}

    // Nothing is known of the row: every search runs to the width.
    static RowTail unknown() { return RowTail(kUnknown); }
    // The all-set row above row 0: no changing element at all.
    static RowTail allSet() { return RowTail(0); }
    // A row rebuilt over `width` pixels whose last run of set pixels is runStart ..
    // runEnd - 1 (runs that meet counted as one), or that has none when runEnd is kNoRun.
    static constexpr std::uint32_t kNoRun = 0xFFFFFFFF;
    static RowTail rebuilt(std::uint32_t width, std::uint32_t runStart, std::uint32_t runEnd)
    {
        RowTail tail(kNoted);
        tail.width_ = width;
        tail.runStart_ = runStart;
        tail.runEnd_ = runEnd;
        return tail;
    }

    // One past the position of the row's last changing element (pixel 0 counts as changing
    // when clear, the row being preceded by a set pixel); 0 when the row has none. No search
    // from a position at or beyond bound - 1 finds a change before the width.
    std::uint32_t changeBound() const
    {
        if (bound_ != kNoted) {
            return bound_;
        }
        if (runEnd_ == kNoRun) {
            return width_ > 0 ? 1 : 0;  // all clear: the one change is at 0
        }
        if (runEnd_ < width_) {
            return runEnd_ + 1;
        }
        return runStart_ > 0 ? runStart_ + 1 : 0;  // set to the end, from runStart_ on
    }

private:
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
    static constexpr std::uint32_t kNoted = 0xFFFFFFFE;

    explicit RowTail(std::uint32_t bound) : bound_(bound) {}

    std::uint32_t bound_;
    std::uint32_t width_ = 0;
    std::uint32_t runStart_ = 0;
    std::uint32_t runEnd_ = kNoRun;
};

} // namespace qrb
