#include "formats/jbig2/page_stream.hpp"

#include "formats/jbig2/at_choice.hpp"
#include "formats/jbig2/generic_region.hpp"
#include "formats/jbig2/page_symbols.hpp"
#include "formats/jbig2/segments.hpp"
#include "formats/jbig2/symbol_dictionary.hpp"
#include "formats/jbig2/text_region.hpp"

namespace qrbconv {

namespace {

using namespace jbig2;

// One generic region of the whole page, with the adaptive pixels that pay for it.
void appendGenericRegion(std::vector<std::uint8_t>& stream, std::uint8_t number, const GenericSource& source)
{
    const qrb::Bitmap& pixels = source.pixels;
    const AtPixels at = chooseAt(source);
    appendSegment(stream, number, SegmentType::ImmediateGenericRegion,
                  genericRegionData(pixels.width, pixels.height, at, encodeGenericRegion(source, at)));
}

// The page's glyphs as a symbol dictionary and a text region placing them, the pixels of
// larger components in a generic region beside them.
std::vector<std::uint8_t> symbolStream(const CodedPage& page, const std::vector<std::uint8_t>& information)
{
    const qrb::Bitmap& pixels = page.pixels;
    const PageSymbols symbols = pageSymbolsOf({pixels, !page.oneIsBlack});
    std::vector<std::uint8_t> stream;
    appendSegment(stream, 0, SegmentType::PageInformation, information);
    if (!symbols.symbols.empty()) {
        appendSegment(stream, 1, SegmentType::SymbolDictionary, symbolDictionaryData(symbols.symbols));
        const std::uint8_t dictionary[] = {1};
        appendSegment(stream, 2, SegmentType::ImmediateTextRegion,
                      textRegionData(pixels.width, pixels.height, symbols), dictionary);
    }
    if (symbols.rest) {
        appendGenericRegion(stream, 3, {*symbols.rest, false});
    }
    return stream;
}

} // namespace

std::vector<std::uint8_t> jbig2PageStream(const CodedPage& page)
{
    const qrb::Bitmap& pixels = page.pixels;
    const std::vector<std::uint8_t> information = pageInformation(pixels.width, pixels.height, page.dpi);
    std::vector<std::uint8_t> generic;
    appendSegment(generic, 0, SegmentType::PageInformation, information);
    appendGenericRegion(generic, 1, {pixels, !page.oneIsBlack});
    std::vector<std::uint8_t> symbols = symbolStream(page, information);
    return symbols.size() < generic.size() ? symbols : generic;
}

} // namespace qrbconv
