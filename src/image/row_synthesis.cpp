#include "image/row_synthesis.hpp"

#include "image/row_primitives.hpp"

#include <cstring>

namespace qrb {

namespace {

bool isClear(const std::uint8_t* row, std::uint32_t x) { return pixelAt(row, x) == 0; }

// Clears pixels of `synth` around x when P is clear at x - 1, x and x + 1. Reads x - 3 to
// x + 3 of both rows, so x stays within 3 .. width - 4.
void applyNeighbourRule(const std::uint8_t* p, const std::uint8_t* q, std::uint32_t x, std::uint8_t* synth)
{
    if (!isClear(p, x - 1) || !isClear(p, x) || !isClear(p, x + 1)) {
        return;
    }
    if (isClear(q, x - 1) || isClear(q, x + 1) || (isClear(q, x - 2) && isClear(p, x + 2)) ||
        (isClear(q, x + 2) && isClear(p, x - 2))) {
        clearPixel(synth, x);
    }
    if (isClear(q, x - 3)) {
        clearPixel(synth, x - 1);
    }
    if (isClear(q, x + 3)) {
        clearPixel(synth, x + 1);
    }
}

} // namespace

void synthesizeRow(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* synth,
                   std::uint32_t width, std::uint32_t bytesPerLine)
{
    std::memset(synth, 0xFF, bytesPerLine);

    // The three pixels at each end, which the neighbour rule cannot reach.
    const std::uint32_t border[] = {0, width - 1, 1, width - 2, 2, width - 3};
    for (const std::uint32_t x : border) {
        if (x < width && isClear(upper, x) && isClear(lower, x)) {
            clearPixel(synth, x);
        }
    }

    for (std::uint32_t x = 3; width >= 7 && x <= width - 4; ++x) {
        const bool upperClear = isClear(upper, x);
        const bool lowerClear = isClear(lower, x);
        if (upperClear == lowerClear) {
            if (upperClear) {
                clearPixel(synth, x);
            }
        } else {
            applyNeighbourRule(upper, lower, x, synth);
            applyNeighbourRule(lower, upper, x, synth);
        }
    }
}

} // namespace qrb
