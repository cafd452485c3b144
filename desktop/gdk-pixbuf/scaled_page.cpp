#include "scaled_page.hpp"

#include <algorithm>

namespace qrb::desktop {

namespace {

// The output row or column page row or column `at` (of `size`) falls in.
std::uint32_t binOf(std::uint32_t at, std::uint32_t size, std::uint32_t out)
{
    return static_cast<std::uint32_t>(std::uint64_t{at} * out / size);
}

// Page rows or columns falling in output bin `bin`.
std::uint32_t binSize(std::uint32_t bin, std::uint32_t size, std::uint32_t out)
{
    const auto first = [&](std::uint32_t b) {
        return static_cast<std::uint32_t>((std::uint64_t{b} * size + out - 1) / out);
    };
    return first(bin + 1) - first(bin);
}

} // namespace

ScaledPage::ScaledPage(std::uint32_t width, std::uint32_t height, std::uint32_t outWidth, std::uint32_t outHeight)
    : outWidth_(outWidth), outHeight_(outHeight), height_(height), column_(width), columns_(outWidth),
      black_(std::size_t{outWidth} * outHeight)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        column_[x] = binOf(x, width, outWidth);
    }
    for (std::uint32_t bin = 0; bin < outWidth; ++bin) {
        columns_[bin] = binSize(bin, width, outWidth);
    }
}

void ScaledPage::add(const DecodedRow& row)
{
    std::uint32_t* out = black_.data() + std::size_t{binOf(row.uprightIndex, height_, outHeight_)} * outWidth_;
    const auto width = static_cast<std::uint32_t>(column_.size());
    for (std::uint32_t x = 0; x < width; ++x) {
        if ((row.bits[x >> 3] & (0x80u >> (x & 7))) != 0) {
            ++out[column_[x]];
        }
    }
}

void ScaledPage::draw(std::uint8_t* rgb, std::size_t stride) const
{
    for (std::uint32_t y = 0; y < outHeight_; ++y) {
        const std::uint64_t rows = binSize(y, height_, outHeight_);
        const std::uint32_t* black = black_.data() + std::size_t{y} * outWidth_;
        std::uint8_t* out = rgb + y * stride;
        for (std::uint32_t x = 0; x < outWidth_; ++x, out += 3) {
            const std::uint64_t area = rows * columns_[x];
            const auto grey = static_cast<std::uint8_t>(255 - (255 * std::uint64_t{black[x]} + area / 2) / area);
            std::fill_n(out, 3, grey);
        }
    }
}

} // namespace qrb::desktop
