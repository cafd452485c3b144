#include "image_samples.hpp"

#include <algorithm>

namespace qrb::test {

const char* patternName(Pattern pattern)
{
    switch (pattern) {
    case Pattern::Noise:
        return "noise";
    case Pattern::Runs:
        return "runs";
    case Pattern::VerticalLines:
        return "vertical lines";
    case Pattern::HorizontalLines:
        return "horizontal lines";
    case Pattern::Stripes:
        return "stripes";
    case Pattern::Checkerboard:
        return "checkerboard";
    case Pattern::Blank:
        return "blank";
    case Pattern::Solid:
        return "solid";
    }
    return "?";
}

Bitmap makeImage(Pattern pattern, std::uint32_t width, std::uint32_t height, double density, std::mt19937& random)
{
    // Junk past the width: the encoder must ignore it.
    Bitmap image(width, height, 0);
    for (auto& byte : image.bits) {
        byte = static_cast<std::uint8_t>(random() & 0xFFu);
    }
    std::bernoulli_distribution set(density);
    std::uniform_int_distribution<std::uint32_t> runLength(1, 1 + width / 3);
    const std::uint32_t period = 1 + static_cast<std::uint32_t>(random() % 4);
    const std::uint32_t phase = static_cast<std::uint32_t>(random() % 8);
    std::uint32_t drift = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        int colour = set(random) ? 1 : 0;
        std::uint32_t runLeft = runLength(random);
        if (set(random)) {
            drift += 1;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            int value = 0;
            switch (pattern) {
            case Pattern::Noise:
                value = set(random) ? 1 : 0;
                break;
            case Pattern::Runs:
                if (runLeft-- == 0) {
                    colour ^= 1;
                    runLeft = runLength(random) - 1;
                }
                value = colour;
                break;
            case Pattern::VerticalLines:
                value = (x + drift + phase) % (period + 3) == 0 ? 1 : 0;
                break;
            case Pattern::HorizontalLines:
                value = (y + phase) % (period + 1) == 0 ? 1 : 0;
                break;
            case Pattern::Stripes:
                value = ((x + phase) / period) % 2 == 0 ? 1 : 0;
                break;
            case Pattern::Checkerboard:
                value = ((x / period) + (y / period)) % 2 == 0 ? 1 : 0;
                break;
            case Pattern::Blank:
                value = 0;
                break;
            case Pattern::Solid:
                value = 1;
                break;
            }
            image.setPixel(x, y, value);
        }
    }
    return image;
}

bool samePixels(const Bitmap& a, const Bitmap& b) { return firstDifference(a, b).empty(); }

std::string firstDifference(const Bitmap& a, const Bitmap& b)
{
    if (a.width != b.width || a.height != b.height) {
        return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    const std::uint32_t whole = a.width / 8;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        const auto rowA = a.row(y);
        const auto rowB = b.row(y);
        bool same = std::equal(rowA.begin(), rowA.begin() + whole, rowB.begin());
        for (std::uint32_t x = whole * 8; same && x < a.width; ++x) {
            same = a.pixel(x, y) == b.pixel(x, y);
        }
        if (same) {
            continue;
        }
        for (std::uint32_t x = 0; x < a.width; ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return {};
}

} // namespace qrb::test
