#include "formats/jbig2/segments.hpp"

namespace qrbconv::jbig2 {

void appendUint32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void appendRegionInformation(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height)
{
    appendUint32(out, width);
    appendUint32(out, height);
    appendUint32(out, 0);  // x and y on the page
    appendUint32(out, 0);
    out.push_back(0);      // external combination operator OR
}

void appendAtPixels(std::vector<std::uint8_t>& out, const AtPixels& at)
{
    for (const AtPixel p : at) {
        out.push_back(static_cast<std::uint8_t>(p.x));
        out.push_back(static_cast<std::uint8_t>(p.y));
    }
}

void appendSegment(std::vector<std::uint8_t>& out, std::uint8_t number, SegmentType type,
                   std::span<const std::uint8_t> data, std::span<const std::uint8_t> referred)
{
    appendUint32(out, number);
    out.push_back(static_cast<std::uint8_t>(type));  // one-byte page association, retained
    // The count of referred-to segments in the top three bits; numbers below 256 take a
    // byte each.
    out.push_back(static_cast<std::uint8_t>(referred.size() << 5));
    out.insert(out.end(), referred.begin(), referred.end());
    out.push_back(1);                                // page 1
    appendUint32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> pageInformation(std::uint32_t width, std::uint32_t height, std::uint32_t dpi)
{
    // Dots per inch to pixels per metre, rounded.
    const auto perMetre = static_cast<std::uint32_t>((std::uint64_t{dpi} * 10000 + 127) / 254);
    std::vector<std::uint8_t> data;
    appendUint32(data, width);
    appendUint32(data, height);
    appendUint32(data, perMetre);
    appendUint32(data, perMetre);
    data.push_back(0x01);  // eventually lossless; default pixel 0; OR; no auxiliary buffers
    data.push_back(0);     // not striped
    data.push_back(0);
    return data;
}

std::vector<std::uint8_t> genericRegionData(std::uint32_t width, std::uint32_t height,
                                            const AtPixels& at,
                                            std::span<const std::uint8_t> coded)
{
    std::vector<std::uint8_t> data;
    data.reserve(26 + coded.size());
    appendRegionInformation(data, width, height);
    data.push_back(0x08);  // arithmetic coding, template 0, TPGDON
    appendAtPixels(data, at);
    data.insert(data.end(), coded.begin(), coded.end());
    return data;
}

} // namespace qrbconv::jbig2
