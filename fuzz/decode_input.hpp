#pragma once
// How the decoding target reads its input: a 16-byte block that sets up the destination
// and the host, then the file itself. Little-endian throughout.
//
//   0-1   descriptor width, taken modulo 8,193
//   2-3   descriptor height: modulo 1,025, or -(value & 7) when bit 15 is set
//   4     bytes per line: 0 padded to 32 bits, 1 just enough for the width,
//         2 fewer than the width needs (byte 5 modulo that), 3 padded plus byte 5
//   5     argument of byte 4
//   6-7   the height recorded by recognition (RowFlags bit 8)
//   8     allocation to refuse, modulo 32 (0: none)
//   9     most bytes one read delivers (0: no limit)
//   10    bit 0: reads claim one byte more than asked; bit 1: -1 instead of 0 at the end
//   11    rows after which the destination's height changes (0: never)
//   12-13 the changed height, read as bytes 2-3
//   14-15 where a further load cuts the coded data short (modulo their length)
//
// fuzz/make_corpus.py writes the seeds in this layout.

#include "checking_host.hpp"
#include "decoder/load.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qrb::fuzz {

inline constexpr std::size_t kDecodeParameterBytes = 16;
inline constexpr std::uint32_t kMaxWidth = 8192;
inline constexpr std::uint32_t kMaxHeight = 1024;

struct DecodeInput {
    RowGeometry geometry;
    HostScenario scenario;
    std::span<const std::uint8_t> file;
    std::uint16_t cut = 0;
};

inline std::int32_t boundedHeight(std::uint16_t raw)
{
    if ((raw & 0x8000) != 0) {
        return -static_cast<std::int32_t>(raw & 7);
    }
    return static_cast<std::int32_t>(raw % (kMaxHeight + 1));
}

inline DecodeInput parseDecodeInput(std::span<const std::uint8_t> data)
{
    std::uint8_t p[kDecodeParameterBytes] = {};
    const std::size_t taken = data.size() < kDecodeParameterBytes ? data.size() : kDecodeParameterBytes;
    for (std::size_t i = 0; i < taken; ++i) {
        p[i] = data[i];
    }
    auto le16 = [&](std::size_t at) { return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8)); };

    DecodeInput input;
    const std::uint32_t width = le16(0) % (kMaxWidth + 1);
    const std::uint32_t minimal = (width + 7) / 8;
    std::uint32_t bytesPerLine = paddedBytesPerLine(width);
    switch (p[4] & 3) {
    case 1:
        bytesPerLine = minimal;
        break;
    case 2:
        bytesPerLine = minimal == 0 ? 0 : p[5] % minimal;
        break;
    case 3:
        bytesPerLine += p[5];
        break;
    default:
        break;
    }
    input.geometry = loadGeometry(width, bytesPerLine);

    HostScenario& s = input.scenario;
    s.imageHeight = boundedHeight(le16(2));
    s.recordedHeight = le16(6);
    s.refuseAllocation = p[8] % 32;
    s.readChunk = p[9];
    s.overReport = (p[10] & 1) != 0;
    s.errorAtEnd = (p[10] & 2) != 0;
    s.changeHeightAfter = p[11] == 0 ? -1 : p[11];
    s.changedHeight = boundedHeight(le16(12));
    input.cut = le16(14);
    input.file = data.subspan(taken);
    return input;
}

} // namespace qrb::fuzz
