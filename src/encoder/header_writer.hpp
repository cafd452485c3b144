#pragma once
// The 24-byte FileHeader as the encoder writes it.

#include "format/header.hpp"

#include <array>
#include <cstdint>

namespace qrb {

// Magic, twelve bytes of zeros (which never begin the refused prefix), width, height,
// the 1 at byte 20, the FlagsByte and the ModeWord, numbers little-endian.
std::array<std::uint8_t, kHeaderSize> headerBytes(const FileHeader& header);

// The FlagsByte for a polarity, an orientation code (1 or 4) and the run-chunk width.
FlagsByte flagsFor(bool oneIsBlack, std::uint32_t orientation, bool narrowRuns);

} // namespace qrb
