#include "encoder/step_stream.hpp"

#include "entropy/mode_stream.hpp"

namespace qrb {

namespace {

constexpr int kMaxRepeat = 64;

} // namespace

int StepStream::stepCost(int mode) const
{
    if (mode == V0 && v0Steps_ > 0) {
        return 0;
    }
    return writer_.modeCost(mode);
}

void StepStream::emitFlagsUpTo(std::uint32_t step, std::size_t& next)
{
    while (next < flags_.size() && flags_[next].beforeStep <= step) {
        writer_.putFlag(flags_[next].bit);
        ++next;
    }
}

void StepStream::flushV0(bool endOfImage)
{
    std::size_t nextFlag = 0;
    std::uint32_t step = 0;
    while (step < v0Steps_) {
        emitFlagsUpTo(step, nextFlag);
        const std::uint32_t left = v0Steps_ - step;
        if (endOfImage) {
            // Nothing follows: any count that covers the rest will do, 0 covering all.
            int best = 0;
            int bestCost = writer_.repeatCountCost(0);
            for (int count = left < kMaxRepeat ? static_cast<int>(left) : kMaxRepeat; count <= kMaxRepeat; ++count) {
                const int cost = writer_.repeatCountCost(count);
                if (cost < bestCost) {
                    best = count;
                    bestCost = cost;
                }
            }
            if (left == 1 && writer_.modeCost(V0) <= writer_.modeCost(Repeat) + bestCost) {
                writer_.putMode(V0);
                step += 1;
                continue;
            }
            if (best == 0 || static_cast<std::uint32_t>(best) >= left) {
                writer_.putMode(Repeat);
                writer_.putRepeatCount(best);
                step = v0Steps_;
                continue;
            }
        }
        if (left == 1) {
            writer_.putMode(V0);
            step += 1;
            continue;
        }
        const int count = left < kMaxRepeat ? static_cast<int>(left) : kMaxRepeat;
        writer_.putMode(Repeat);
        writer_.putRepeatCount(count);
        step += static_cast<std::uint32_t>(count);
    }
    emitFlagsUpTo(v0Steps_, nextFlag);
    v0Steps_ = 0;
    flags_.clear();
}

} // namespace qrb
