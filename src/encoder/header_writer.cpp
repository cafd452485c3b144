/*
 * Lays out the fixed-size file header and packs the coding choices into its flags byte; bytes that
 * no field covers stay zero.
 */
#include "encoder/header_writer.hpp"

namespace qrb {

namespace {

// Stores the low byte first whatever the host's byte order: 300, or 0x012C, becomes 2C 01.
void putLe16(std::array<std::uint8_t, kHeaderSize>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

std::array<std::uint8_t, kHeaderSize> headerBytes(const FileHeader& header)
{
    std::array<std::uint8_t, kHeaderSize> bytes{};
    for (std::size_t i = 0; i < kMagic.size(); ++i) {
        bytes[i] = kMagic[i];
    }
    putLe16(bytes, kWidthOffset, header.width);
    putLe16(bytes, kHeightOffset, header.height);
    bytes[kByte20Offset] = kHeaderByte20;
    bytes[kFlagsOffset] = header.flags.value;
    putLe16(bytes, kModeWordOffset, header.modeWord.value);
    return bytes;
}

// Each choice sets its own bit: oneIsBlack, top-left orientation and wide runs together give 0x01
// + 0x20 + 0x40 = 0x61.
FlagsByte flagsFor(bool oneIsBlack, std::uint32_t orientation, bool narrowRuns)
{
    std::uint8_t value = oneIsBlack ? 0x01 : 0x00;
    if (orientation == kOrientationTopLeft) {
        value |= 0x20;
    }
    if (!narrowRuns) {
        value |= 0x40;
    }
    return FlagsByte{value};
}

} // namespace qrb
