#include "area_shrink.hpp"

#include <algorithm>

namespace qrb::desktop {

namespace {

void flush(AreaShrink& shrink)
{
    if (!shrink.pending) {
        return;
    }
    const std::uint32_t f = shrink.factor;
    const std::uint32_t outWidth = shrunkSize(shrink.width, f);
    const std::uint64_t rows = std::min(f, shrink.height - shrink.blockRow * f);
    std::uint8_t* out = shrink.out.data() + std::size_t(shrink.blockRow) * outWidth;
    for (std::uint32_t bx = 0; bx < outWidth; ++bx) {
        const std::uint64_t area = rows * std::min(f, shrink.width - bx * f);
        const std::uint64_t black = shrink.blacks[bx];
        out[bx] = std::uint8_t(255 - (255 * black + area / 2) / area);
    }
    std::fill(shrink.blacks.begin(), shrink.blacks.end(), 0u);
    shrink.pending = false;
}

} // namespace

std::uint32_t shrunkSize(std::uint32_t size, std::uint32_t factor)
{
    return std::uint32_t((std::uint64_t{size} + factor - 1) / factor);
}

AreaShrink startShrink(std::uint32_t width, std::uint32_t height, std::uint32_t factor, std::span<std::uint8_t> out)
{
    std::fill(out.begin(), out.end(), std::uint8_t{255});
    return {width, height, factor, out, std::vector<std::uint32_t>(shrunkSize(width, factor), 0u), 0, false};
}

void addRow(AreaShrink& shrink, const DecodedRow& row)
{
    const std::uint32_t blockRow = row.uprightIndex / shrink.factor;
    if (blockRow != shrink.blockRow) {
        flush(shrink);
        shrink.blockRow = blockRow;
    }
    shrink.pending = true;
    // The bits past the width are unspecified: the last byte is masked.
    const std::uint32_t bytes = (shrink.width + 7) / 8;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        std::uint32_t bits = row.bits[i];
        if (i == bytes - 1 && shrink.width % 8 != 0) {
            bits &= 0xFFu << (8 - shrink.width % 8);
        }
        for (std::uint32_t x = i * 8; bits != 0; ++x, bits = (bits << 1) & 0xFFu) {
            if ((bits & 0x80u) != 0) {
                ++shrink.blacks[x / shrink.factor];
            }
        }
    }
}

void finishShrink(AreaShrink& shrink)
{
    flush(shrink);
}

} // namespace qrb::desktop
