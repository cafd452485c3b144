#pragma once
// Run lengths as chunk values for the run models, choosing among the codings of one length
// the one that costs fewest bits now.

#include "encoder/bit_writer.hpp"
#include "encoder/encoder_models.hpp"

#include <cstdint>

namespace qrb {

// The chunk values a, b, c of one coding of a run; `count` of them are used. A value of 64
// is the chunk model's end symbol.
struct RunChunks {
    int a = 0;
    int b = 0;
    int c = 0;
    int count = 0;  // 0: the run has no coding
};

// Every run up to this length has a coding with narrow chunks (3-bit chunk 3 escapes).
inline constexpr std::uint32_t kNarrowRunLimit = 4096;
// Every run up to this length has a coding with wide chunks.
inline constexpr std::uint32_t kWideRunLimit = 33280;

// The cheapest coding of `run` with the chunk models of pixel value `colour`; count 0 when
// the length has none.
RunChunks chooseRunChunks(const EncoderModels& models, int colour, std::uint32_t run, bool narrowRuns,
                          int& cost);

// Writes a run and counts its chunks.
void writeRunChunks(EncoderModels& models, int colour, const RunChunks& chunks, bool narrowRuns,
                    BitWriter& out);

} // namespace qrb
