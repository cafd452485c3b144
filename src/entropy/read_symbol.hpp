#pragma once
// Decoding one symbol from a SmallModel: the tree walk, and for the escape symbol a value
// in plain bits that joins the model.

#include "entropy/adaptive_model.hpp"
#include "entropy/bit_reader.hpp"

namespace qrb {

// Returned in place of a symbol when the stream is refused: an escape named a value the
// model already holds, which only a damaged stream contains.
inline constexpr int kRefusedSymbol = -1;

template <int S>
int walkModel(const AdaptiveModel<S>& model, BitReader& bits)
{
    return walkToLeaf(model, [&bits] { return readBit(bits); });
}

// The symbol, not yet counted: the caller counts it with adaptModel. An escaped value is
// inserted first. Once the data have ended the bits are zeros, so an escape of a value
// already held is taken as that value instead of being refused.
int readSymbol(SmallModel& model, int escapeBits, BitReader& bits);

// readSymbol followed by adaptModel.
inline int readCountedSymbol(SmallModel& model, int escapeBits, BitReader& bits)
{
    const int symbol = readSymbol(model, escapeBits, bits);
    if (symbol != kRefusedSymbol) {
        adaptModel(model, symbol);
    }
    return symbol;
}

} // namespace qrb
