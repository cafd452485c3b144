#include "formats/jbig2/at_choice.hpp"

#include <algorithm>
#include <cstring>
#include <span>

namespace qrbconv::jbig2 {

namespace {

// Bands of 16 rows, one in 32: a thirty-second of a page coded per try.
constexpr std::uint32_t kBandRows = 16;
constexpr std::uint32_t kBandEvery = 32;

// The places tried for each pixel, besides where it stands: those a full search of every
// codable place picked most on text set at 300 dpi and on ordered and diffused dithers.
constexpr AtPixel kA1[] = {{4, -1}, {5, -1}};
constexpr AtPixel kA2[] = {{-5, 0}, {-7, 0}, {-8, 0}, {-4, -1}};
constexpr AtPixel kA3[] = {{3, -2}, {4, -2}, {6, -2}};
constexpr AtPixel kA4[] = {{-3, -2}, {-4, -2}};
constexpr std::span<const AtPixel> kPlaces[4] = {kA1, kA2, kA3, kA4};

qrb::Bitmap sampleOf(const qrb::Bitmap& page)
{
    std::uint32_t rows = 0;
    for (std::uint32_t y = 0; y < page.height; y += kBandRows * kBandEvery) {
        rows += std::min(kBandRows, page.height - y);
    }
    qrb::Bitmap sample(page.width, rows);
    std::uint32_t at = 0;
    for (std::uint32_t y = 0; y < page.height; y += kBandRows * kBandEvery) {
        for (std::uint32_t k = y; k < std::min(y + kBandRows, page.height); ++k) {
            std::memcpy(sample.row(at++).data(), page.row(k).data(), page.stride);
        }
    }
    return sample;
}

bool taken(const AtPixels& at, std::size_t slot, AtPixel place)
{
    for (std::size_t k = 0; k < at.size(); ++k) {
        if (k != slot && at[k].x == place.x && at[k].y == place.y) {
            return true;
        }
    }
    return false;
}

} // namespace

AtChoice chooseAt(const GenericSource& source)
{
    const qrb::Bitmap sample = sampleOf(source.pixels);
    const GenericSource tried{sample, source.invert};
    const std::size_t nominal = encodeGenericRegion(tried, kNominalAt).size();
    AtPixels best = kNominalAt;
    std::size_t smallest = nominal;
    for (std::size_t slot = 0; slot < best.size(); ++slot) {
        AtPixels at = best;
        for (const AtPixel place : kPlaces[slot]) {
            if (taken(best, slot, place)) {
                continue;
            }
            at[slot] = place;
            const std::size_t size = encodeGenericRegion(tried, at).size();
            if (size < smallest) {
                smallest = size;
                best = at;
            }
        }
    }
    // Below that the sample's gain may be its own, and the nominal template codes fastest.
    const bool pays = smallest * 100 <= nominal * 97;
    const std::size_t sampled = pays ? smallest : nominal;
    return {pays ? best : kNominalAt, sampled * source.pixels.height / std::max<std::uint32_t>(sample.height, 1)};
}

} // namespace qrbconv::jbig2
