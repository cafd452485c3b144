#pragma once
// Run lengths in one, two or three chunks, each from a model of its own, with one triple
// of models per pixel value.

#include "decoder/decoder_state.hpp"
#include "entropy/bit_cursor.hpp"
#include "entropy/read_symbol.hpp"

#include <cstdint>

namespace qrb {

inline constexpr int kChunk1EscapeBits = 6;
inline constexpr int kChunk2EscapeBits = 5;
inline constexpr int kNarrowChunk3EscapeBits = 3;
inline constexpr int kWideChunk3EscapeBits = 6;

// The run length that chunk values a, b, c stand for; `chunks` of them are used.
// Chunk 1 carries the low five bits (plus 32 when more follow), chunk 2 the next four
// (plus 16 when a third follows), chunk 3 the bits from 512 up.
constexpr std::int32_t runFromChunks(int a, int b, int c, int chunks)
{
    if (chunks == 1) {
        return a;
    }
    if (chunks == 2) {
        return 32 * b + (a - 32);
    }
    return 512 * c + 32 * (b - 16) + (a - 32);
}

// A run of pixel value `colour` (0 or 1) in pixels, or -1 when the stream is refused.
std::int32_t readRun(DecoderState& state, int colour, bool narrowRuns);

// The same, reading through a cursor that the caller holds.
QRB_ALWAYS_INLINE std::int32_t readRun(DecoderState& state, int colour, bool narrowRuns, BitCursor& bits)
{
    SmallModel** chunk = &state.runModels[colour == 0 ? 0 : kRunChunks];
    const int a = readCountedSymbol(*chunk[0], kChunk1EscapeBits, bits);
    if (a == kRefusedSymbol) {
        return -1;
    }
    if (a < 32) {
        return runFromChunks(a, 0, 0, 1);
    }
    const int b = readCountedSymbol(*chunk[1], kChunk2EscapeBits, bits);
    if (b == kRefusedSymbol) {
        return -1;
    }
    if (b < 16) {
        return runFromChunks(a, b, 0, 2);
    }
    const int c = readCountedSymbol(*chunk[2], narrowRuns ? kNarrowChunk3EscapeBits : kWideChunk3EscapeBits, bits);
    if (c == kRefusedSymbol) {
        return -1;
    }
    return runFromChunks(a, b, c, 3);
}

} // namespace qrb
