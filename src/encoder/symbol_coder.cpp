#include "encoder/symbol_coder.hpp"

namespace qrb {

void writeSymbol(SmallModel& model, int value, int escapeBits, BitWriter& out)
{
    const int slot = model.leafIndex[value];
    if (slot != -1) {
        writeLeafPath(model, slot, out);
    } else {
        writeLeafPath(model, model.leafIndex[SmallModel::kEscapeSymbol], out);
        out.writeBits(static_cast<std::uint32_t>(value), escapeBits);
        insertSymbol(model, value);
    }
    adaptModel(model, value);
}

} // namespace qrb
