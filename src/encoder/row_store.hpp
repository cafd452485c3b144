#pragma once
// The image as the encoder reads it: every row in a buffer of the decoder's layout, with
// the spare byte that lets the change search probe one past the last pixel, and the
// all-set row that stands above the first coded row.

#include "qrb/bitmap.hpp"

#include <cstdint>
#include <memory>

namespace qrb {

class RowStore {
public:
    // `bottomUp`: the image's last row is coded first.
    explicit RowStore(const Bitmap& image, bool bottomUp = false);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t bytesPerLine() const { return bytesPerLine_; }
    const std::uint8_t* row(std::uint32_t y) const { return bytes_.get() + (std::size_t{y} + 1) * stride(); }
    // The row above row 0: every bit set.
    const std::uint8_t* allSet() const { return bytes_.get(); }

private:
    std::size_t stride() const { return std::size_t{bytesPerLine_} + 1; }

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t bytesPerLine_;
    std::unique_ptr<std::uint8_t[]> bytes_;  // left unset until the rows are copied in
};

// Rows compared over the width only; bits past it belong to no pixel.
bool sameWithinWidth(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width);
std::uint64_t pixelsDiffering(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t width);

} // namespace qrb
