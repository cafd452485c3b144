// Every run the chunk models can code gets a coding that the decoder's chunk rule turns
// back into the same length, with values each chunk model can hold.

#include "encoder/run_chunks.hpp"
#include "entropy/run_length.hpp"

#include <gtest/gtest.h>

namespace qrb {
namespace {

bool codable(int value, int escapeBits) { return value == SmallModel::kEndSymbol || (value >= 0 && value < (1 << escapeBits)); }

void expectCodings(bool narrowRuns, std::uint32_t limit)
{
    const auto models = makeEncoderModels();
    for (std::uint32_t run = 0; run <= 34400; ++run) {
        int cost = 0;
        const RunChunks chunks = chooseRunChunks(*models, 1, run, narrowRuns, cost);
        if (run <= limit) {
            ASSERT_NE(chunks.count, 0) << "run " << run;
        }
        if (chunks.count == 0) {
            continue;
        }
        ASSERT_EQ(runFromChunks(chunks.a, chunks.b, chunks.c, chunks.count), static_cast<std::int32_t>(run))
            << "run " << run;
        // The decoder's branches: a below 32 ends the run, b below 16 ends it after two.
        ASSERT_EQ(chunks.count == 1, chunks.a < 32) << "run " << run;
        if (chunks.count >= 2) {
            ASSERT_TRUE(codable(chunks.b, kChunk2EscapeBits)) << "run " << run;
            ASSERT_EQ(chunks.count == 2, chunks.b < 16) << "run " << run;
        }
        if (chunks.count == 3) {
            ASSERT_TRUE(codable(chunks.c, narrowRuns ? kNarrowChunk3EscapeBits : kWideChunk3EscapeBits))
                << "run " << run;
        }
    }
}

TEST(RunChunks, NarrowChunksCodeEveryRunUpToTheirLimit) { expectCodings(true, kNarrowRunLimit); }

TEST(RunChunks, WideChunksCodeEveryRunUpToTheirLimit) { expectCodings(false, kWideRunLimit); }

// Past the limits only a few lengths have codings, through the end symbols (4,097 is
// 5 x 512 + 1,536 + 1); these have none.
TEST(RunChunks, LengthsBeyondTheEndSymbolsHaveNoCoding)
{
    const auto models = makeEncoderModels();
    int cost = 0;
    EXPECT_EQ(chooseRunChunks(*models, 0, 4200, true, cost).count, 0);
    EXPECT_EQ(chooseRunChunks(*models, 0, 33400, false, cost).count, 0);
    EXPECT_EQ(chooseRunChunks(*models, 0, 40000, false, cost).count, 0);
}

} // namespace
} // namespace qrb
