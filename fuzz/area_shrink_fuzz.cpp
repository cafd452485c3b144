// The libvips loader's shrink on load on arbitrary bytes: the first byte picks the factor
// (1 to 256), the rest is the file. The decoded rows are averaged into the smaller page
// and checked against the whole bitmap the library decodes: each output pixel is the
// rounded grey of the block it covers, rows never delivered white.

#include "area_shrink.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

constexpr std::uint64_t kLargestPixels = std::uint64_t{1} << 22;

std::uint8_t expectedGrey(const qrb::Bitmap& page, std::uint32_t factor, std::uint32_t bx, std::uint32_t by)
{
    std::uint64_t black = 0;
    std::uint64_t area = 0;
    for (std::uint32_t y = by * factor; y < std::min(page.height, (by + 1) * factor); ++y) {
        for (std::uint32_t x = bx * factor; x < std::min(page.width, (bx + 1) * factor); ++x) {
            black += std::uint64_t(page.pixel(x, y));
            ++area;
        }
    }
    return std::uint8_t(255 - (255 * black + area / 2) / area);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::uint32_t factor = std::uint32_t{data[0]} + 1;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const qrb::Description header = qrb::describe(file);
    if (!header || std::uint64_t{header->width} * header->height > kLargestPixels || header->width == 0 ||
        header->height == 0) {
        return 0;
    }
    const std::uint32_t width = qrb::desktop::shrunkSize(header->width, factor);
    const std::uint32_t height = qrb::desktop::shrunkSize(header->height, factor);
    std::vector<std::uint8_t> out(std::size_t{width} * height);
    qrb::desktop::AreaShrink shrink = qrb::desktop::startShrink(header->width, header->height, factor, out);
    const qrb::DecodeResult shrunk = qrb::decodeRows(
        file,
        [&](const qrb::DecodedRow& row) {
            addRow(shrink, row);
            return true;
        },
        qrb::PixelValues::BlackIsOne);
    finishShrink(shrink);

    qrb::Bitmap page;
    const qrb::DecodeResult whole = qrb::decode(file, page, {.values = qrb::PixelValues::BlackIsOne});
    if (whole.status != shrunk.status || page.width != header->width || page.height != header->height) {
        std::abort();
    }
    for (std::uint32_t by = 0; by < height; ++by) {
        for (std::uint32_t bx = 0; bx < width; ++bx) {
            if (out[std::size_t{by} * width + bx] != expectedGrey(page, factor, bx, by)) {
                std::abort();
            }
        }
    }
    return 0;
}
