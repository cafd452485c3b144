#include "formats/jbig2/text_region.hpp"

#include "formats/jbig2/integer_coder.hpp"
#include "formats/jbig2/segments.hpp"

namespace qrbconv::jbig2 {

std::vector<std::uint8_t> textRegionData(std::uint32_t width, std::uint32_t height, const PageSymbols& page)
{
    std::vector<std::uint8_t> data;
    appendRegionInformation(data, width, height);
    // Arithmetic coding, no refinement, strips of 1 row, REFCORNER bottom left, not
    // transposed, OR, default pixel 0, no S offset.
    data.push_back(0x00);
    data.push_back(0x00);
    appendUint32(data, static_cast<std::uint32_t>(page.places.size()));

    MqEncoder coder(data);
    IntegerContexts stripDeltas;   // IADT
    IntegerContexts firstS;        // IAFS
    IntegerContexts deltaS;        // IADS
    SymbolIdCoder ids(symbolIdLength(static_cast<std::uint32_t>(page.symbols.size())));
    const auto bottomOf = [&](const SymbolPlace& p) {
        return static_cast<std::int64_t>(p.y) + page.symbols[p.symbol].height - 1;
    };
    encodeInteger(coder, stripDeltas, 0);  // STRIPT starts at 0
    std::int64_t stripT = 0;
    std::int64_t firstS0 = 0;
    for (std::size_t i = 0; i < page.places.size();) {
        const std::int64_t t = bottomOf(page.places[i]);
        encodeInteger(coder, stripDeltas, static_cast<std::int32_t>(t - stripT));
        stripT = t;
        // CURS after a symbol is its last column; the next symbol's S is that plus IDS.
        std::int64_t curS = 0;
        for (bool first = true; i < page.places.size() && bottomOf(page.places[i]) == t; ++i, first = false) {
            const SymbolPlace& p = page.places[i];
            if (first) {
                encodeInteger(coder, firstS, static_cast<std::int32_t>(p.x - firstS0));
                firstS0 = p.x;
            } else {
                encodeInteger(coder, deltaS, static_cast<std::int32_t>(p.x - curS));
            }
            ids.encode(coder, p.symbol);
            curS = static_cast<std::int64_t>(p.x) + page.symbols[p.symbol].width - 1;
        }
        encodeOob(coder, deltaS);
    }
    coder.flush();
    return data;
}

} // namespace qrbconv::jbig2
