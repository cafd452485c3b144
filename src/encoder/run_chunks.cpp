#include "encoder/run_chunks.hpp"

#include "encoder/symbol_coder.hpp"
#include "entropy/run_length.hpp"

namespace qrb {

namespace {

constexpr int kChunkEnd = SmallModel::kEndSymbol;

int chunk3EscapeBits(bool narrowRuns) { return narrowRuns ? kNarrowChunk3EscapeBits : kWideChunk3EscapeBits; }

bool chunk3Codable(int c, bool narrowRuns)
{
    return c == kChunkEnd || (c >= 0 && c < (1 << chunk3EscapeBits(narrowRuns)));
}

// What chunk 3 value c stands for, in units of 512 pixels.
std::int64_t chunk3Weight(int c) { return 512 * std::int64_t{c}; }

int costOf(const SmallModel* triple, const RunChunks& chunks, bool narrowRuns)
{
    int cost = symbolCost(triple[0], chunks.a, kChunk1EscapeBits);
    if (chunks.count >= 2) {
        cost += symbolCost(triple[1], chunks.b, kChunk2EscapeBits);
    }
    if (chunks.count == 3) {
        cost += symbolCost(triple[2], chunks.c, chunk3EscapeBits(narrowRuns));
    }
    return cost;
}

} // namespace

RunChunks chooseRunChunks(const EncoderModels& models, int colour, std::uint32_t run, bool narrowRuns, int& cost)
{
    const SmallModel* triple = models.runModels[colour];
    const auto r = static_cast<std::int64_t>(run);
    RunChunks best;
    int bestCost = 0;
    auto consider = [&](const RunChunks& chunks) {
        const int c = costOf(triple, chunks, narrowRuns);
        if (best.count == 0 || c < bestCost) {
            best = chunks;
            bestCost = c;
        }
    };

    if (r < 32) {
        consider({static_cast<int>(r), 0, 0, 1});
    }
    // Two chunks: 32 b + (a - 32), b 0-15, a 32-64 (64 being the end symbol).
    for (std::int64_t b : {r / 32, r / 32 - 1}) {
        const std::int64_t a = r - 32 * b + 32;
        if (b >= 0 && b < 16 && a >= 32 && a <= kChunkEnd && r >= 32) {
            consider({static_cast<int>(a), static_cast<int>(b), 0, 2});
        }
    }
    // Three chunks, needed from 512 on: 512 c + 32 (b - 16) + (a - 32), b 16-31 or the end
    // symbol (worth 48 steps of 32).
    if (best.count == 0 || r >= 480) {
        for (std::int64_t c : {r / 512, r / 512 - 1, r / 512 - 3, std::int64_t{kChunkEnd}}) {
            if (!chunk3Codable(static_cast<int>(c), narrowRuns) || c < 0) {
                continue;
            }
            const std::int64_t rem = r - chunk3Weight(static_cast<int>(c));
            if (rem < 0) {
                continue;
            }
            for (std::int64_t steps : {rem / 32, rem / 32 - 1, std::int64_t{48}}) {
                const bool stepsCodable = (steps >= 0 && steps < 16) || steps == 48;
                const std::int64_t a = rem - 32 * steps + 32;
                if (stepsCodable && a >= 32 && a <= kChunkEnd) {
                    const int b = steps == 48 ? kChunkEnd : static_cast<int>(steps + 16);
                    consider({static_cast<int>(a), b, static_cast<int>(c), 3});
                }
            }
        }
    }
    cost = bestCost;
    return best;
}

void writeRunChunks(EncoderModels& models, int colour, const RunChunks& chunks, bool narrowRuns, BitWriter& out)
{
    SmallModel* triple = models.runModels[colour];
    writeSymbol(triple[0], chunks.a, kChunk1EscapeBits, out);
    if (chunks.count >= 2) {
        writeSymbol(triple[1], chunks.b, kChunk2EscapeBits, out);
    }
    if (chunks.count == 3) {
        writeSymbol(triple[2], chunks.c, chunk3EscapeBits(narrowRuns), out);
    }
}

} // namespace qrb
