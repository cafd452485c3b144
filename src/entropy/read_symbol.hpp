#pragma once
// Decoding one symbol from a SmallModel: the tree walk, and for the escape symbol a value
// in plain bits that joins the model.

#include "entropy/adaptive_model.hpp"
#include "entropy/bit_cursor.hpp"
#include "entropy/bit_reader.hpp"

namespace qrb {

// Returned in place of a symbol when the stream is refused: an escape named a value the
// model already holds, which only a damaged stream contains.
inline constexpr int kRefusedSymbol = -1;

// An escaped value joins the model. One it already holds is refused, except once the data
// have ended: the bits are zeros then, and the value is taken as it stands (counted on its
// leaf). False when refused.
template <int S>
bool takeEscapedValue(AdaptiveModel<S>& model, int value, bool dataEnded)
{
    if (!holdsSymbol(model, value)) {
        insertSymbol(model, value);
        return true;
    }
    return dataEnded;
}

// The next symbol, counted; a symbol that is not an escape is counted along the path its
// walk noted.
QRB_ALWAYS_INLINE int readCountedSymbol(SmallModel& model, int escapeBits, BitCursor& bits)
{
    ModelPath<SmallModel::kSymbols> path;
    const int symbol = walkToLeaf(model, [&bits] { return bits.readBit(); }, path);
    if (symbol != SmallModel::kEscapeSymbol) [[likely]] {
        adaptModel(model, symbol, path);
        return symbol;
    }
    const int value = static_cast<int>(bits.readBits(escapeBits));
    if (!takeEscapedValue(model, value, bits.atEnd())) {
        return kRefusedSymbol;
    }
    adaptModel(model, value);
    return value;
}

inline int readCountedSymbol(SmallModel& model, int escapeBits, BitReader& bits)
{
    BitCursor cursor(bits);
    return readCountedSymbol(model, escapeBits, cursor);
}

} // namespace qrb
