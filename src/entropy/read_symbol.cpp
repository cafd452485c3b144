#include "entropy/read_symbol.hpp"

namespace qrb {

int readSymbol(SmallModel& model, int escapeBits, BitReader& bits)
{
    const int symbol = walkModel(model, bits);
    if (symbol != SmallModel::kEscapeSymbol) {
        return symbol;
    }
    const int value = static_cast<int>(readBits(bits, escapeBits));
    if (holdsSymbol(model, value)) {
        return bits.atEnd ? value : kRefusedSymbol;
    }
    insertSymbol(model, value);
    return value;
}

} // namespace qrb
