#pragma once
// The 24-byte FileHeader that starts every QRB file, and what each reader takes from it.

#include "qrb/qrb.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qrb {

inline constexpr std::size_t kHeaderSize = QRB_HEADER_SIZE;
inline constexpr std::array<std::uint8_t, QRB_MAGIC_SIZE> kMagic{QRB_MAGIC[0], QRB_MAGIC[1], QRB_MAGIC[2],
                                                                QRB_MAGIC[3]};
// Files that begin with these 13 bytes share the magic but are not QRB images.
inline constexpr std::array<std::uint8_t, 13> kRefusedPrefix{'V', 'E', 'S', 'K', 'O', 'C', 'R',
                                                              'D', 'o', 'c', 'u', 'm', 'e'};
inline constexpr std::uint8_t kHeaderByte20 = 1;

// Header offsets.
inline constexpr std::size_t kWidthOffset = 16;
inline constexpr std::size_t kHeightOffset = 18;
inline constexpr std::size_t kByte20Offset = 20;
inline constexpr std::size_t kFlagsOffset = 21;
inline constexpr std::size_t kModeWordOffset = 22;

// Orientation codes handed to the host.
inline constexpr std::uint32_t kOrientationTopLeft = 1;
inline constexpr std::uint32_t kOrientationDefault = 4;

// The FlagsByte: polarity (bits 0-3), orientation (bits 4-5), run-chunk width (bits 6-7).
struct FlagsByte {
    std::uint8_t value = 0;

    // Non-zero polarity: pixel value 1 is black. Zero: pixel value 0 is black.
    constexpr bool oneIsBlack() const { return (value & 0x0F) != 0; }
    constexpr std::uint32_t orientationCode() const
    {
        return (value & 0x20) != 0 ? kOrientationTopLeft : kOrientationDefault;
    }
    // Both top bits clear: the third chunk of a run length has a 3-bit escape.
    constexpr bool narrowRuns() const { return (value & 0xC0) == 0; }
};

// The ModeWord: 0 means no flag bits and no line-end carry of VL modes; 1 adds the carry;
// any other value also puts a synthesis flag bit at the start of each row pair.
struct ModeWord {
    std::uint16_t value = 0;

    constexpr bool carriesVl() const { return value != 0; }
    constexpr bool hasSynthesisFlags() const { return value != 0 && value != 1; }
};

struct FileHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    FlagsByte flags;
    ModeWord modeWord;
};

// Two palette entries of four bytes (three colour bytes and a zero), entry 0 first.
using Palette = std::array<std::uint8_t, 8>;
Palette paletteFor(FlagsByte flags);

// The checks of recognition, in the order magic, byte 20, refused prefix.
bool isQrbHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
// The same checks on the first bytes of a file shorter than a header: whether a QRB header
// can begin with them (no bytes at all can begin one).
bool mayStartQrbHeader(std::span<const std::uint8_t> bytes);

FileHeader parseHeader(std::span<const std::uint8_t, kHeaderSize> bytes);

// Bytes per line of a 1-bit row: padded to a whole number of 32-bit words.
constexpr std::uint32_t paddedBytesPerLine(std::uint32_t width)
{
    return ((width + 31) >> 3) & ~std::uint32_t{3};
}

} // namespace qrb
