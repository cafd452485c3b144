#include "formats/jbig2/page_stream.hpp"

#include "formats/jbig2/at_choice.hpp"
#include "formats/jbig2/generic_region.hpp"
#include "formats/jbig2/page_symbols.hpp"
#include "formats/jbig2/segments.hpp"
#include "formats/jbig2/symbol_dictionary.hpp"
#include "formats/jbig2/text_region.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace qrbconv {

namespace {

using namespace jbig2;

void appendGenericRegion(std::vector<std::uint8_t>& stream, std::uint8_t number, const GenericSource& source,
                         const AtPixels& at)
{
    const qrb::Bitmap& pixels = source.pixels;
    appendSegment(stream, number, SegmentType::ImmediateGenericRegion,
                  genericRegionData(pixels.width, pixels.height, at, encodeGenericRegion(source, at)));
}

std::vector<std::uint8_t> genericStream(const CodedPage& page, const AtPixels& at)
{
    const qrb::Bitmap& pixels = page.pixels;
    std::vector<std::uint8_t> stream;
    appendSegment(stream, 0, SegmentType::PageInformation, pageInformation(pixels.width, pixels.height, page.dpi));
    appendGenericRegion(stream, 1, {pixels, !page.oneIsBlack}, at);
    return stream;
}

std::vector<std::uint8_t> symbolStream(const CodedPage& page, const PageSymbols& symbols)
{
    const qrb::Bitmap& pixels = page.pixels;
    std::vector<std::uint8_t> stream;
    appendSegment(stream, 0, SegmentType::PageInformation, pageInformation(pixels.width, pixels.height, page.dpi));
    if (!symbols.symbols.empty()) {
        appendSegment(stream, 1, SegmentType::SymbolDictionary, symbolDictionaryData(symbols.symbols));
        const std::uint8_t dictionary[] = {1};
        appendSegment(stream, 2, SegmentType::ImmediateTextRegion,
                      textRegionData(pixels.width, pixels.height, symbols), dictionary);
    }
    if (symbols.rest) {
        const GenericSource rest{*symbols.rest, false};
        appendGenericRegion(stream, 3, rest, chooseAt(rest).at);
    }
    return stream;
}

} // namespace

std::vector<std::uint8_t> jbig2GenericStream(const CodedPage& page)
{
    return genericStream(page, chooseAt({page.pixels, !page.oneIsBlack}).at);
}

std::vector<std::uint8_t> jbig2SymbolStream(const CodedPage& page)
{
    return symbolStream(page, *pageSymbolsOf({page.pixels, !page.oneIsBlack}, SIZE_MAX));
}

std::vector<std::uint8_t> jbig2PageStream(const CodedPage& page)
{
    const GenericSource source{page.pixels, !page.oneIsBlack};
    const AtChoice choice = chooseAt(source);
    // A run for every 32 pixels: text at 300 dpi makes under half of that (a run in 70 to
    // 1,100 pixels on the bench's pages), dithered pictures ten times more (a run in 3).
    // And at most 2^20 runs, up to some 40 MB while the glyphs are found, a page of text at
    // 600 dpi several times over; a page with more is a generic region.
    const std::size_t maxRuns =
        std::min<std::size_t>(std::size_t{page.pixels.width} * page.pixels.height / 32, std::size_t{1} << 20);
    const std::optional<PageSymbols> symbols = pageSymbolsOf(source, maxRuns);
    // A page without glyphs (blank, or all of it larger components) gains nothing from
    // symbols.
    if (!symbols || symbols->symbols.empty()) {
        return genericStream(page, choice.at);
    }
    // Symbols clearly smaller than the generic region would be are taken without coding
    // that; otherwise the smaller of the two.
    std::vector<std::uint8_t> glyphs = symbolStream(page, *symbols);
    if (glyphs.size() * 4 < choice.estimatedBytes * 3) {
        return glyphs;
    }
    std::vector<std::uint8_t> generic = genericStream(page, choice.at);
    return generic.size() <= glyphs.size() ? generic : glyphs;
}

} // namespace qrbconv
