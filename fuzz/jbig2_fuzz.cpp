// Differential: an arbitrary bitmap (fuzz/bitmap_input.hpp's layout) coded by our JBIG2
// encoder, as a PDF page's stream, as its glyphs in symbols and as a generic region with
// adaptive pixels the input picks, must decode in jbig2dec to the same bits, every one.
//
// From bitmap_input's parameters: option bit 0 is the polarity (1 black, else inverted),
// the ModeWord's four nibbles pick the four adaptive pixels from the positions the coder
// takes (0 everywhere: the nominal template).

#include "bitmap_input.hpp"
#include "checking_host.hpp"
#include "formats/jbig2/generic_region.hpp"
#include "formats/jbig2/page_stream.hpp"
#include "formats/jbig2/segments.hpp"

#include <jbig2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace qrbconv;

constexpr jbig2::AtPixel kPositions[16] = {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}, {-8, 0}, {-5, 0}, {8, -1}, {-8, -1},
                                           {4, -2}, {-8, -2}, {8, -2}, {-4, -1}, {5, -1}, {-6, 0}, {3, -2}, {-3, -2}};

void ignore(void*, const char*, Jbig2Severity, std::uint32_t) {}

// Whether jbig2dec decodes `stream` to `image`'s pixels, inverted when `invert`.
bool decodesTo(const std::vector<std::uint8_t>& stream, const qrb::Bitmap& image, bool invert)
{
    Jbig2Ctx* decoder = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, ignore, nullptr);
    QRB_FUZZ_CHECK(decoder != nullptr);
    bool same = jbig2_data_in(decoder, stream.data(), stream.size()) >= 0 && jbig2_complete_page(decoder) >= 0;
    Jbig2Image* page = same ? jbig2_page_out(decoder) : nullptr;
    same = page != nullptr && page->width == image.width && page->height == image.height;
    for (std::uint32_t y = 0; same && y < image.height; ++y) {
        const std::uint8_t* got = page->data + std::size_t{y} * page->stride;
        const auto want = image.row(y);
        for (std::uint32_t i = 0; i < image.stride; ++i) {
            std::uint8_t diff = static_cast<std::uint8_t>(got[i] ^ want[i] ^ (invert ? 0xFF : 0));
            if (i + 1 == image.stride && image.width % 8 != 0) {
                diff = static_cast<std::uint8_t>(diff & (0xFF00u >> (image.width % 8)));
            }
            same = same && diff == 0;
        }
    }
    if (page != nullptr) {
        jbig2_release_page(decoder, page);
    }
    jbig2_ctx_free(decoder);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qrb::fuzz::BitmapInput input = qrb::fuzz::parseBitmapInput({data, size});
    const qrb::Bitmap& image = input.image;
    const bool oneIsBlack = input.options.oneIsBlack;

    const CodedPage page{image, oneIsBlack, 1, 300};
    QRB_FUZZ_CHECK(decodesTo(jbig2PageStream(page), image, !oneIsBlack));
    QRB_FUZZ_CHECK(decodesTo(jbig2SymbolStream(page), image, !oneIsBlack));

    const std::uint16_t pick = input.options.modeWord;
    jbig2::AtPixels at = jbig2::kNominalAt;
    for (int i = 0; i < 4; ++i) {
        at[i] = kPositions[(pick >> (4 * i)) & 15];
    }
    QRB_FUZZ_CHECK(jbig2::codableAt(at));
    std::vector<std::uint8_t> stream;
    jbig2::appendSegment(stream, 0, jbig2::SegmentType::PageInformation, jbig2::pageInformation(image.width, image.height, 0));
    jbig2::appendSegment(stream, 1, jbig2::SegmentType::ImmediateGenericRegion,
                         jbig2::genericRegionData(image.width, image.height, at,
                                                  jbig2::encodeGenericRegion({image, !oneIsBlack}, at)));
    QRB_FUZZ_CHECK(decodesTo(stream, image, !oneIsBlack));
    return 0;
}
