#pragma once
// An image and encoder options made from fuzz input: an 8-byte block, then pixel data.
//
//   0-1  width: 1 + value modulo 1,024 (modulo 65,535 with option bit 6, for long runs)
//   2-3  height: 1 + value modulo 64 (modulo 4 with option bit 6)
//   4    options: bit 0 one is black, bit 1 orientation 1 (else 4), bit 2 wide runs,
//        bit 3 synthesise every pair, bit 4 the ModeWord as given (else modulo 3),
//        bit 5 the plain mode choice (else costed), bit 6 wide and short, bit 7 an
//        orientation code that is neither 1 nor 4
//   5-6  ModeWord
//   7    how the data become pixels (modulo 4): 0 row bytes, then 0 bits; 1 row bytes,
//        repeated; 2 each byte a run, colours alternating: b + 1 pixels, or 4,096 times
//        (b - 239) from 240 up, past what narrow and wide run chunks code; 3 each row the row
//        above with the pixels at the positions the next bytes name flipped
//
// Real pages are mostly long runs and rows much like the row above: modes 2 and 3 make
// such images from few bytes, so the encoder's every mode is reached.

#include "qrb/bitmap.hpp"
#include "qrb/encode.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qrb::fuzz {

inline constexpr std::size_t kBitmapParameterBytes = 8;

struct BitmapInput {
    Bitmap image;
    EncodeOptions options;
    bool plainChoice = false;
};

inline void clearPastWidth(Bitmap& image)
{
    if (image.width % 8 == 0) {
        return;
    }
    const auto keep = static_cast<std::uint8_t>(0xFF00u >> (image.width % 8));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        image.row(y)[image.stride - 1] &= keep;
    }
}

inline BitmapInput parseBitmapInput(std::span<const std::uint8_t> data)
{
    std::uint8_t p[kBitmapParameterBytes] = {};
    const std::size_t taken = data.size() < kBitmapParameterBytes ? data.size() : kBitmapParameterBytes;
    for (std::size_t i = 0; i < taken; ++i) {
        p[i] = data[i];
    }
    const std::span<const std::uint8_t> bytes = data.subspan(taken);
    auto le16 = [&](std::size_t at) { return static_cast<std::uint32_t>(p[at] | (p[at + 1] << 8)); };

    BitmapInput input;
    const bool wideAndShort = (p[4] & 0x40) != 0;
    // Small enough for hundreds of encodings a second under the sanitizers; what a taller
    // image adds is more of the same rows.
    const std::uint32_t width = 1 + le16(0) % (wideAndShort ? 65535u : 1024u);
    const std::uint32_t height = 1 + le16(2) % (wideAndShort ? 4u : 64u);
    EncodeOptions& o = input.options;
    o.oneIsBlack = (p[4] & 1) != 0;
    o.orientation = (p[4] & 0x80) != 0 ? ((p[4] & 2) != 0 ? 0u : 2u) : ((p[4] & 2) != 0 ? 1u : 4u);
    o.wideRuns = (p[4] & 4) != 0;
    o.synthesiseAll = (p[4] & 8) != 0;
    o.modeWord = static_cast<std::uint16_t>((p[4] & 0x10) != 0 ? le16(5) : le16(5) % 3);
    input.plainChoice = (p[4] & 0x20) != 0;

    Bitmap& image = input.image;
    image = Bitmap(width, height);
    const std::size_t total = image.bits.size();
    switch (p[7] % 4) {
    case 0:
        for (std::size_t i = 0; i < total && i < bytes.size(); ++i) {
            image.bits[i] = bytes[i];
        }
        break;
    case 1:
        for (std::size_t i = 0; i < total && !bytes.empty(); ++i) {
            image.bits[i] = bytes[i % bytes.size()];
        }
        break;
    case 2: {
        // Runs across the whole image, row after row.
        std::uint64_t pixel = 0;
        const std::uint64_t pixels = std::uint64_t{width} * height;
        int colour = 1;
        for (std::size_t i = 0; pixel < pixels; ++i) {
            const std::uint8_t b = bytes.empty() ? 0 : bytes[i % bytes.size()];
            const std::uint64_t run = bytes.empty() ? pixels : (b < 240 ? b + 1u : 4096u * (b - 239u));
            for (std::uint64_t k = 0; k < run && pixel < pixels; ++k, ++pixel) {
                image.setPixel(static_cast<std::uint32_t>(pixel % width), static_cast<std::uint32_t>(pixel / width),
                               colour);
            }
            colour ^= 1;
        }
        break;
    }
    default: {
        // Pairs of bytes name positions to flip; a pair 0xFF 0xFF ends the row.
        std::size_t at = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            if (y > 0) {
                std::copy(image.row(y - 1).begin(), image.row(y - 1).end(), image.row(y).begin());
            }
            while (at + 1 < bytes.size()) {
                const std::uint32_t position = static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8));
                at += 2;
                if (position == 0xFFFF) {
                    break;
                }
                const std::uint32_t x = position % width;
                image.setPixel(x, y, image.pixel(x, y) ^ 1);
            }
        }
        break;
    }
    }
    clearPastWidth(image);
    return input;
}

} // namespace qrb::fuzz
