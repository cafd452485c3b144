#pragma once
// JBIG2 segments (ITU-T T.88, 7.2 to 7.4) as PDF embeds them: no file header, no
// end-of-page or end-of-file segment, every segment of page 1.

#include "formats/jbig2/generic_region.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qrbconv::jbig2 {

enum class SegmentType : std::uint8_t {
    SymbolDictionary = 0,
    ImmediateTextRegion = 6,
    ImmediateGenericRegion = 38,
    PageInformation = 48,
};

// A segment's header and data appended to `out`: `number` (below 256), the segments it
// refers to (at most 4, each numbered below it), page 1.
void appendSegment(std::vector<std::uint8_t>& out, std::uint8_t number, SegmentType type,
                   std::span<const std::uint8_t> data, std::span<const std::uint8_t> referred = {});

// Four bytes, the highest first, as every field of a segment.
void appendUint32(std::vector<std::uint8_t>& out, std::uint32_t value);

// Template 0's four adaptive pixels, each x then y, as a generic region and a symbol
// dictionary give them.
void appendAtPixels(std::vector<std::uint8_t>& out, const AtPixels& at);

// A region segment's information field: its size, at the page's top left, OR combination.
void appendRegionInformation(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height);

// The page information segment's data: the page's size, its resolution in pixels per
// metre (0 when not known), eventually lossless, default pixel 0, OR combination.
std::vector<std::uint8_t> pageInformation(std::uint32_t width, std::uint32_t height, std::uint32_t dpi);

// A generic region's data at the page's top left with OR combination: its region
// information, template 0 with TPGDON and `at`, then the coded bytes.
std::vector<std::uint8_t> genericRegionData(std::uint32_t width, std::uint32_t height,
                                            const AtPixels& at,
                                            std::span<const std::uint8_t> coded);

} // namespace qrbconv::jbig2
