#pragma once
// Writes coded streams symbol by symbol with its own copy of the decoder's models, so a
// test can say "the pair (4, 9), runs 3 and 5" and get the bits a decoder reads as that.
// The caller puts the symbols in the decoder's read order.

#include "entropy/adaptive_model.hpp"
#include "test_support.hpp"

#include <array>
#include <memory>

namespace qrb::test {

class StreamBuilder {
public:
    explicit StreamBuilder(bool narrowRuns = true);

    // The mode pair the decoder decodes next, in the context the previous pair left.
    StreamBuilder& pair(int first, int second);
    // The count that follows a Repeat.
    StreamBuilder& count(int n);
    StreamBuilder& run(int colour, int length);
    StreamBuilder& flag(int bit) { bits_.bit(bit); return *this; }
    // An escape in the pair escape model naming `value` whether or not it is held (a held
    // value is what a damaged stream sends).
    StreamBuilder& forcedPairEscapeHalf(int value);
    // The escape of pairModels[context] without anything after it.
    StreamBuilder& pairEscapeCode();

    int context() const { return context_; }
    std::vector<std::uint8_t> bytes() const { return bits_.bytes(); }
    std::size_t bitCount() const { return bits_.bitCount(); }

private:
    template <int S>
    void writePath(const AdaptiveModel<S>& model, int symbol);
    void writeSymbol(SmallModel& model, int value, int escapeBits);

    BitWriter bits_;
    bool narrowRuns_;
    int context_ = 4;
    std::array<std::unique_ptr<PairModel>, 12> pairModels_;
    std::array<std::unique_ptr<SmallModel>, 12> contextModels_;
    std::unique_ptr<SmallModel> pairEscape_;
    std::unique_ptr<SmallModel> repeat_;
    std::array<std::unique_ptr<SmallModel>, 6> runs_;  // chunks 1-3 of 0-runs, then of 1-runs
};

} // namespace qrb::test
