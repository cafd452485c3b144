#pragma once
// Where line reconstruction stands in a row, computed with the decoder's own rules, so that
// every mode the encoder chooses lands where the decoder will put it.

#include "image/row_primitives.hpp"

#include <cstdint>

namespace qrb {

struct LineCursor {
    std::uint32_t a0 = 0;
    int colour = 1;  // every coded row starts in colour 1
    std::uint32_t b1 = 0;
};

// The reference row counts as preceded by a pixel of colour 1.
inline std::uint32_t firstB1(const std::uint8_t* reference, std::uint32_t width)
{
    return pixelAt(reference, 0) == 0 ? 0 : nextChange(reference, 0, width);
}

// The first changing element right of a0 whose pixel is not of the current colour.
inline std::uint32_t nextB1(const std::uint8_t* reference, std::uint32_t a0, int colour, std::uint32_t width)
{
    std::uint32_t b1 = nextChange(reference, a0, width);
    if (pixelAt(reference, b1) == colour) {
        b1 = nextChange(reference, b1, width);
    }
    return b1;
}

// The end of the span that the coded row has in the current colour from a0 on.
inline std::uint32_t spanEnd(const std::uint8_t* row, std::uint32_t a0, int colour, std::uint32_t width)
{
    return pixelAt(row, a0) != colour ? a0 : nextChange(row, a0, width);
}

// What a vertical mode does at b1 = width when the decoder carries it into the next row.
inline constexpr std::uint32_t kCarried = 0xFFFFFFFFu;

// The a1 that vertical mode `mode` (0-8) gives, before a0 is held to the width; kCarried
// when the decoder would carry the mode instead.
inline std::uint32_t verticalA1(int mode, std::uint32_t a0, std::uint32_t b1, std::uint32_t width, bool carryVl)
{
    if (mode < 4) {
        return b1 == width ? kCarried : b1 + static_cast<std::uint32_t>(4 - mode);
    }
    if (mode == 4) {
        return b1;
    }
    if (b1 == width && carryVl) {
        return kCarried;
    }
    // An offset beyond b1 wraps above every position, as in the decoder.
    const std::uint32_t a1 = b1 - static_cast<std::uint32_t>(mode - 4);
    return a1 < a0 ? a0 : (a1 == kCarried ? kCarried - 1 : a1);
}

// Whether vertical mode `mode` ends the span at `target` without being carried. A span
// that reaches the width may be drawn past it: the decoder holds a0 to the width.
inline bool verticalFits(int mode, const LineCursor& at, std::uint32_t target, std::uint32_t width, bool carryVl)
{
    const std::uint32_t a1 = verticalA1(mode, at.a0, at.b1, width, carryVl);
    return a1 != kCarried && (a1 == target || (target == width && a1 >= width));
}

} // namespace qrb
