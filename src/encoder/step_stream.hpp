#pragma once
// The steps of line reconstruction as the encoder chooses them, turned into decoded modes:
// a series of V0 steps, which may run across rows and row pairs, goes out as Repeat codes
// (counts 1 to 64) where that is cheaper than single V0 modes. Flag bits met inside such a
// series keep their place: the decoder reads them at the start of their pair, after the
// count of the repeat that is running.

#include "encoder/mode_writer.hpp"

#include <cstdint>
#include <vector>

namespace qrb {

class StepStream {
public:
    explicit StepStream(ModeWriter& writer) : writer_(writer) { flags_.reserve(64); }

    // One step that the decoder fetches; V0 steps wait to be grouped into repeats.
    void putStep(int mode)
    {
        if (mode == 4) {
            ++v0Steps_;
            return;
        }
        flushV0(false);
        writer_.putMode(mode);
    }
    void putRuns(int colour, const RunChunks& first, const RunChunks& second)
    {
        writer_.putRuns(colour, first, second);
    }
    void putFlag(int bit)
    {
        if (v0Steps_ == 0) {
            writer_.putFlag(bit);
        } else {
            flags_.push_back({v0Steps_, bit});
        }
    }
    // The end of the image: a last series of V0 steps may be coded longer than it is.
    void finish()
    {
        flushV0(true);
        writer_.finish();
    }

    // Bits that one more step of `mode` costs now, roughly: a V0 that extends a series
    // costs nothing until the series is written.
    int stepCost(int mode) const;
    const ModeWriter& writer() const { return writer_; }
    // V0 steps waiting to be grouped.
    std::uint32_t pendingV0() const { return v0Steps_; }

private:
    struct PendingFlag {
        std::uint32_t beforeStep;  // V0 steps of the series before the flag
        int bit;
    };

    void flushV0(bool endOfImage);
    void emitFlagsUpTo(std::uint32_t step, std::size_t& next);

    ModeWriter& writer_;
    std::uint32_t v0Steps_ = 0;
    std::vector<PendingFlag> flags_;
};

} // namespace qrb
