#include "formats/jbig2/page_stream.hpp"

#include "formats/jbig2/at_choice.hpp"
#include "formats/jbig2/generic_region.hpp"
#include "formats/jbig2/segments.hpp"

namespace qrbconv {

std::vector<std::uint8_t> jbig2PageStream(const CodedPage& page)
{
    using namespace jbig2;
    const qrb::Bitmap& pixels = page.pixels;
    const GenericSource source{pixels, !page.oneIsBlack};
    const AtPixels at = chooseAt(source);
    const std::vector<std::uint8_t> coded = encodeGenericRegion(source, at);
    std::vector<std::uint8_t> stream;
    stream.reserve(coded.size() + 64);
    appendSegment(stream, 0, SegmentType::PageInformation, pageInformation(pixels.width, pixels.height, page.dpi));
    appendSegment(stream, 1, SegmentType::ImmediateGenericRegion,
                  genericRegionData(pixels.width, pixels.height, at, coded));
    return stream;
}

} // namespace qrbconv
