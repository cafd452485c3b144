#pragma once
// A page decoded straight to a smaller size, as thumbnailers ask: every page pixel falls in
// one output pixel (the page's columns and rows divided evenly among the output's), and an
// output pixel is the share of its page pixels that are black. Memory is the output's
// alone, whatever the page's size, and rows may come in any order.

#include "qrb/decode.hpp"

#include <cstdint>
#include <vector>

namespace qrb::desktop {

class ScaledPage {
public:
    // A page of `width` × `height` shown at `outWidth` × `outHeight`, each at least 1 and
    // no larger than the page's.
    ScaledPage(std::uint32_t width, std::uint32_t height, std::uint32_t outWidth, std::uint32_t outHeight);

    // One upright row of the page, black 1.
    void add(const DecodedRow& row);

    // The output as 8-bit RGB grey, `stride` bytes a row; page pixels never added count
    // white.
    void draw(std::uint8_t* rgb, std::size_t stride) const;

private:
    std::uint32_t outWidth_;
    std::uint32_t outHeight_;
    std::uint32_t height_;
    std::vector<std::uint32_t> column_;   // the output column of each page column
    std::vector<std::uint32_t> columns_;  // page columns in each output column
    std::vector<std::uint32_t> black_;    // black page pixels in each output pixel
};

} // namespace qrb::desktop
