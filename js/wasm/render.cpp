// Packed black-is-one rows to an opaque grey RGBA image at a size no larger than the page,
// each output pixel the mean of the page pixels it covers (area averaging), turned by
// quarter turns and mirrored. Bilevel strokes thinner than a screen pixel stay visible as
// grey instead of flickering in and out as a scaled bitmap's do.

#include "qrb/qrb.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <vector>

#define QRBJS_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

// Where page pixel (x, y) of a `width` × `height` page lands after `turn` quarter turns
// clockwise and, if `mirror`, a left-right flip of the result.
struct Placement {
    std::uint32_t width = 0;  // the page's size before the turn
    std::uint32_t height = 0;
    unsigned turn = 0;
    bool mirror = false;

    std::uint32_t outWidth() const { return (turn & 1) != 0 ? height : width; }

    std::size_t at(std::uint32_t x, std::uint32_t y) const
    {
        std::uint32_t tx = x;
        std::uint32_t ty = y;
        switch (turn) {
        case 1:
            tx = height - 1 - y;
            ty = x;
            break;
        case 2:
            tx = width - 1 - x;
            ty = height - 1 - y;
            break;
        case 3:
            tx = y;
            ty = width - 1 - x;
            break;
        default:
            break;
        }
        if (mirror) {
            tx = outWidth() - 1 - tx;
        }
        return std::size_t{ty} * outWidth() + tx;
    }
};

// Where a row of the page goes: pixel x of row y lands at first + x · step.
struct RowPlace {
    std::ptrdiff_t first = 0;
    std::ptrdiff_t step = 1;
};

RowPlace rowPlace(const Placement& place, std::uint32_t y)
{
    const auto first = static_cast<std::ptrdiff_t>(place.at(0, y));
    if (place.width < 2) {
        return {first, 1};
    }
    return {first, static_cast<std::ptrdiff_t>(place.at(1, y)) - first};
}

// Opaque grey as one little-endian RGBA word.
constexpr std::uint32_t rgbaOf(std::uint32_t grey)
{
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

// One image pixel per page pixel: black or white.
void renderSharp(const std::uint8_t* bits, std::uint32_t width, std::uint32_t height, std::size_t stride,
                 const Placement& place, std::uint8_t* rgba)
{
    auto* out = reinterpret_cast<std::uint32_t*>(rgba);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + y * stride;
        const RowPlace to = rowPlace(place, y);
        std::uint32_t* pixel = out + to.first;
        for (std::uint32_t x = 0; x < width; ++x, pixel += to.step) {
            const bool black = (row[x >> 3] & (0x80u >> (x & 7))) != 0;
            *pixel = black ? rgbaOf(0) : rgbaOf(255);
        }
    }
}

// Source pixel i covers [i·out, (i+1)·out) and output pixel j covers [j·in, (j+1)·in), in
// units of 1/out of a source pixel. With out ≤ in a source pixel meets one output pixel,
// or two when it straddles their boundary.
struct Split {
    std::uint32_t first = 0;  // the output pixel it starts in
    std::uint32_t part = 0;   // how much of it lies there; the rest (out − part) in the next
};

std::vector<Split> splits(std::uint32_t in, std::uint32_t out)
{
    std::vector<Split> table(in);
    for (std::uint32_t i = 0; i < in; ++i) {
        const std::uint64_t start = std::uint64_t{i} * out;
        const auto first = static_cast<std::uint32_t>(start / in);
        const std::uint64_t boundary = std::uint64_t{first + 1} * in;
        const std::uint64_t end = start + out;
        table[i] = {first, static_cast<std::uint32_t>((end < boundary ? end : boundary) - start)};
    }
    return table;
}

void renderAveraged(const std::uint8_t* bits, std::uint32_t width, std::uint32_t height, std::size_t stride,
                    std::uint32_t gw, std::uint32_t gh, const Placement& place, std::uint8_t* rgba)
{
    const std::vector<Split> across = splits(width, gw);
    const std::vector<Split> down = splits(height, gh);
    // Black coverage of each output column by the current source row (at most `width`
    // units), then of the output row being made and the one below it (at most width ×
    // height units: below 2^32 for sides up to 65,535).
    std::vector<std::uint32_t> columns(std::size_t{gw} + 1, 0);
    std::vector<std::uint32_t> current(std::size_t{gw} + 1, 0);
    std::vector<std::uint32_t> below(std::size_t{gw} + 1, 0);
    const double whole = double(width) * double(height);

    std::uint32_t made = 0;  // output rows written
    auto* out = reinterpret_cast<std::uint32_t*>(rgba);
    const double greyPerUnit = 255.0 / whole;
    auto emit = [&](std::uint32_t k) {
        const RowPlace to = rowPlace(place, k);
        std::uint32_t* pixel = out + to.first;
        for (std::uint32_t j = 0; j < gw; ++j, pixel += to.step) {
            const auto black = static_cast<std::uint32_t>(double(current[j]) * greyPerUnit + 0.5);
            *pixel = rgbaOf(255 - black);
        }
    };

    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + y * stride;
        std::uint32_t lo = gw;
        std::uint32_t hi = 0;
        for (std::uint32_t b = 0; b < (width + 7) / 8; ++b) {
            const std::uint32_t byte = row[b];
            if (byte == 0) {
                continue;
            }
            for (std::uint32_t x = b * 8; x < b * 8 + 8 && x < width; ++x) {
                if ((byte & (0x80u >> (x & 7))) != 0) {
                    const Split s = across[x];
                    columns[s.first] += s.part;
                    columns[s.first + 1] += gw - s.part;
                    lo = s.first < lo ? s.first : lo;
                    hi = s.first + 1 > hi ? s.first + 1 : hi;
                }
            }
        }
        const Split s = down[y];
        while (made < s.first) {  // rows above this one are complete
            emit(made++);
            current.swap(below);
            std::fill(below.begin(), below.end(), 0);
        }
        if (lo <= hi && lo < gw + 1) {
            const std::uint32_t top = s.part;
            const std::uint32_t rest = gh - s.part;
            for (std::uint32_t j = lo; j <= hi && j < gw + 1; ++j) {
                current[j] += columns[j] * top;
                below[j] += columns[j] * rest;
                columns[j] = 0;
            }
        }
    }
    while (made < gh) {
        emit(made++);
        current.swap(below);
        std::fill(below.begin(), below.end(), 0);
    }
}

} // namespace

// Renders the `width` × `height` page of packed black-is-one rows, `stride` bytes apart, into
// `rgba` (outWidth × outHeight × 4 bytes), where outWidth × outHeight is the size after the
// turn and at most the page's. `turn` is quarter turns clockwise (0 to 3), `mirror` a
// left-right flip after it. QRB_OK, QRB_BAD_ARGUMENT, or QRB_NO_MEMORY.
QRBJS_EXPORT int qrbjs_render(const uint8_t* bits, uint32_t width, uint32_t height, size_t stride,
                              uint32_t outWidth, uint32_t outHeight, unsigned turn, int mirror, uint8_t* rgba)
{
    if (bits == nullptr || rgba == nullptr || turn > 3 || stride < (std::size_t{width} + 7) / 8) {
        return QRB_BAD_ARGUMENT;
    }
    const bool sideways = (turn & 1) != 0;
    const std::uint32_t gw = sideways ? outHeight : outWidth;  // the output before the turn
    const std::uint32_t gh = sideways ? outWidth : outHeight;
    if (gw == 0 || gh == 0 || gw > width || gh > height) {
        return QRB_BAD_ARGUMENT;
    }
    const Placement place{gw, gh, turn, mirror != 0};
    try {
        if (gw == width && gh == height) {
            renderSharp(bits, width, height, stride, place, rgba);
        } else {
            renderAveraged(bits, width, height, stride, gw, gh, place, rgba);
        }
    } catch (...) {
        return QRB_NO_MEMORY;
    }
    return QRB_OK;
}
