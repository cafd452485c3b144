#pragma once
// Writes the coded stream in the decoder's read order. The decoder reads a mode pair when
// it needs the pair's first mode, so the pair can only be written once the encoder has
// chosen the second: until then the runs, repeat counts and flag bits that follow the
// first mode wait here.

#include "encoder/bit_writer.hpp"
#include "encoder/encoder_models.hpp"
#include "encoder/leaf_depths.hpp"
#include "encoder/run_chunks.hpp"

#include <cstdint>
#include <vector>

namespace qrb {

class ModeWriter {
public:
    ModeWriter(EncoderModels& models, BitWriter& out, bool narrowRuns);

    // The next mode the decoder decodes (not one it takes from a carry or a repeat).
    void putMode(int mode);
    // The count that follows a Repeat: 1-64, or 0 for the end of the image.
    void putRepeatCount(int count);
    // The two runs of a Horizontal, first of pixel value `colour`.
    void putRuns(int colour, const RunChunks& first, const RunChunks& second);
    // The synthesis flag bit at the start of a row pair.
    void putFlag(int bit);
    // Completes a pair that lacks its second mode with the cheapest one.
    void finish();

    // Bits that `mode` adds as the next mode: the cost of the pair it completes, or when it
    // starts a pair, the cheapest pair it can begin.
    int modeCost(int mode) const;
    // Bits of a repeat count now.
    int repeatCountCost(int count) const;

    // The context the next pair is coded with, and whether a first mode waits.
    int context() const { return context_; }
    bool awaitingSecond() const { return awaitingSecond_; }
    int pendingFirst() const { return pendingFirst_; }
    // Bits of the pair (first, second) coded in `context` now.
    int pairCost(int context, int first, int second) const;
    // Bits of every pair that begins with `first`, coded in `context` now, by second mode.
    void pairCosts(int context, int first, int (&costs)[12]) const;
    // Changes so far to the models that price the pairs of `context`: the costs above are
    // the same while this is.
    std::uint64_t pairCostsVersion(int context) const
    {
        return (std::uint64_t{pairModelChanges_[context]} << 32) | pairEscapeChanges_;
    }
    const EncoderModels& models() const { return models_; }
    bool narrowRuns() const { return narrowRuns_; }

private:
    struct Deferred {
        enum Kind : std::uint8_t { Count, Runs, Flag } kind;
        int colour;
        int value;
        RunChunks first;
        RunChunks second;
    };

    // Code lengths of the models a pair is coded with, kept until this writer changes them.
    struct PairDepths {
        LeafDepths<190> pairModels[12];
        LeafDepths<66> contextModels[2][2];
        LeafDepths<66> pairEscapeModel;
    };

    void writePair(int first, int second);
    void writeDeferred(const Deferred& item);

    EncoderModels& models_;
    BitWriter& out_;
    bool narrowRuns_;
    int context_ = 4;  // the decoder's contextMode
    bool awaitingSecond_ = false;
    int pendingFirst_ = 0;
    std::vector<Deferred> deferred_;
    std::uint32_t pairModelChanges_[12] = {};
    std::uint32_t pairEscapeChanges_ = 0;
    mutable PairDepths depths_;
    mutable int escapedModes_[12] = {};  // each mode's cost in the escape model
    mutable bool escapedModesCurrent_ = false;  // a record of the models' state, not part of the writer's
};

} // namespace qrb
