#include "formats/jbig2/symbol_dictionary.hpp"

#include "formats/jbig2/generic_region.hpp"
#include "formats/jbig2/integer_coder.hpp"
#include "formats/jbig2/segments.hpp"

namespace qrbconv::jbig2 {

std::vector<std::uint8_t> symbolDictionaryData(std::span<const qrb::Bitmap> symbols)
{
    std::vector<std::uint8_t> data;
    // Arithmetic coding, no refinement or aggregation, template 0, contexts neither used
    // from nor kept for another dictionary.
    data.push_back(0x00);
    data.push_back(0x00);
    appendAtPixels(data, kNominalAt);
    const auto count = static_cast<std::uint32_t>(symbols.size());
    appendUint32(data, count);  // exported
    appendUint32(data, count);  // new
    MqEncoder coder(data);
    IntegerContexts heights;
    IntegerContexts widths;
    IntegerContexts exports;
    std::vector<MqContext> generic(kGenericContexts, 0);
    std::uint32_t height = 0;
    for (std::size_t i = 0; i < symbols.size();) {
        encodeInteger(coder, heights, static_cast<std::int32_t>(symbols[i].height - height));
        height = symbols[i].height;
        std::uint32_t width = 0;
        for (; i < symbols.size() && symbols[i].height == height; ++i) {
            encodeInteger(coder, widths, static_cast<std::int32_t>(symbols[i].width - width));
            width = symbols[i].width;
            encodeGenericPixels(coder, generic, {symbols[i], false}, kNominalAt, false);
        }
        encodeOob(coder, widths);
    }
    // The export flags as runs, the first of symbols not exported: none, then all.
    encodeInteger(coder, exports, 0);
    encodeInteger(coder, exports, static_cast<std::int32_t>(count));
    coder.flush();
    return data;
}

} // namespace qrbconv::jbig2
