#include "entropy/read_symbol.hpp"

namespace qrb {

int readSymbol(SmallModel& model, int escapeBits, BitReader& bits)
{
    BitCursor cursor(bits);
    return readSymbol(model, escapeBits, cursor);
}

} // namespace qrb
