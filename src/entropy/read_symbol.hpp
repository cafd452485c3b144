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

template <int S>
int walkModel(const AdaptiveModel<S>& model, BitCursor& bits)
{
    return walkToLeaf(model, [&bits] { return bits.readBit(); });
}

template <int S>
int walkModel(const AdaptiveModel<S>& model, BitReader& bits)
{
    BitCursor cursor(bits);
    return walkModel(model, cursor);
}

// The symbol, not yet counted: the caller counts it with adaptModel. An escaped value is
// inserted first. Once the data have ended the bits are zeros, so an escape of a value
// already held is taken as that value instead of being refused.
inline int readSymbol(SmallModel& model, int escapeBits, BitCursor& bits)
{
    const int symbol = walkModel(model, bits);
    if (symbol != SmallModel::kEscapeSymbol) {
        return symbol;
    }
    const int value = static_cast<int>(bits.readBits(escapeBits));
    if (holdsSymbol(model, value)) {
        return bits.atEnd() ? value : kRefusedSymbol;
    }
    insertSymbol(model, value);
    return value;
}

int readSymbol(SmallModel& model, int escapeBits, BitReader& bits);

// readSymbol followed by adaptModel; a symbol that is not an escape is counted along the
// path its walk noted.
QRB_ALWAYS_INLINE int readCountedSymbol(SmallModel& model, int escapeBits, BitCursor& bits)
{
    ModelPath<SmallModel::kSymbols> path;
    const int symbol = walkToLeaf(model, [&bits] { return bits.readBit(); }, path);
    if (symbol != SmallModel::kEscapeSymbol) {
        adaptModel(model, symbol, path);
        return symbol;
    }
    const int value = static_cast<int>(bits.readBits(escapeBits));
    if (holdsSymbol(model, value)) {
        if (!bits.atEnd()) {
            return kRefusedSymbol;
        }
    } else {
        insertSymbol(model, value);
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
