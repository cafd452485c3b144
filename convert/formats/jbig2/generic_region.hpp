#pragma once
// A bitmap as a JBIG2 generic region (ITU-T T.88, 6.2): arithmetic coded with template 0,
// typical prediction (TPGDON) and the four adaptive template pixels.

#include "formats/jbig2/mq_encoder.hpp"

#include "qrb/bitmap.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qrbconv::jbig2 {

// An adaptive template pixel: where it stands from the pixel coded.
struct AtPixel {
    std::int8_t x;
    std::int8_t y;
};

// Template 0's four, A1 to A4; the default is the standard's nominal template.
using AtPixels = std::array<AtPixel, 4>;
inline constexpr AtPixels kNominalAt = {{{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}};

// Whether the coder here can take `at`: each in the two rows above within 8 pixels, or in
// the row itself within 8 pixels to the left, and none on a fixed pixel of the template.
bool codableAt(const AtPixels& at);

// The region's pixels, as the generic region procedure decodes them: 1 is black. The
// values are coded as they are, or inverted when `invert`; bits past the width are not
// read.
struct GenericSource {
    const qrb::Bitmap& pixels;
    bool invert = false;
};

// Template 0's contexts: 16 pixels.
inline constexpr std::size_t kGenericContexts = std::size_t{1} << 16;

// The arithmetic coded data of the region with typical prediction, ending with the 0xFF
// 0xAC marker; `at` must be codable.
std::vector<std::uint8_t> encodeGenericRegion(const GenericSource& source, const AtPixels& at = kNominalAt);

// The region's pixels coded into `coder` under `contexts` (kGenericContexts of them),
// with or without typical prediction: what a symbol dictionary codes each symbol with,
// one coder and one set of contexts for all of them.
void encodeGenericPixels(MqEncoder& coder, std::span<MqContext> contexts, const GenericSource& source,
                         const AtPixels& at, bool typicalPrediction);

} // namespace qrbconv::jbig2
