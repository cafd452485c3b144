// Symbols written with the encoder's models read back with the decoder's tree walk, and
// both models end in the same state; the cost of a symbol is the bits it takes.

#include "encoder/symbol_coder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace qrb {
namespace {

class BitSource {
public:
    explicit BitSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    int next()
    {
        const int bit = (bytes_[at_ >> 3] >> (7 - (at_ & 7))) & 1;
        ++at_;
        return bit;
    }
    int value(int bits)
    {
        int v = 0;
        for (int i = 0; i < bits; ++i) {
            v = 2 * v + next();
        }
        return v;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

bool sameModel(const SmallModel& a, const SmallModel& b)
{
    return a.nodeCount == b.nodeCount && std::memcmp(a.leafIndex, b.leafIndex, sizeof a.leafIndex) == 0 &&
           std::memcmp(a.weights, b.weights, sizeof a.weights[0] * static_cast<std::size_t>(a.nodeCount)) == 0 &&
           std::memcmp(a.parents, b.parents, sizeof a.parents[0] * static_cast<std::size_t>(a.nodeCount)) == 0 &&
           std::memcmp(a.links, b.links, sizeof a.links[0] * static_cast<std::size_t>(a.nodeCount)) == 0;
}

// Skewed symbols (the end symbol among them) over enough counts to rescale several times.
TEST(SymbolCoder, WrittenSymbolsReadBackAndModelsStayInStep)
{
    constexpr int kEscapeBits = 6;
    std::mt19937 random(5);
    std::geometric_distribution<int> skewed(0.15);
    std::vector<int> symbols;
    for (int i = 0; i < 120000; ++i) {
        symbols.push_back(std::min(skewed(random), 64));
    }

    SmallModel writer;
    initModel(writer);
    std::vector<std::uint8_t> bytes;
    BitWriter out(bytes);
    for (int symbol : symbols) {
        const int cost = symbolCost(writer, symbol, kEscapeBits);
        const auto before = out.bitCount();
        writeSymbol(writer, symbol, kEscapeBits, out);
        ASSERT_EQ(out.bitCount() - before, static_cast<std::uint64_t>(cost));
    }
    out.finish();

    SmallModel reader;
    initModel(reader);
    BitSource in(bytes);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        int symbol = walkToLeaf(reader, [&] { return in.next(); });
        if (symbol == SmallModel::kEscapeSymbol) {
            symbol = in.value(kEscapeBits);
            insertSymbol(reader, symbol);
        }
        ASSERT_EQ(symbol, symbols[i]) << "symbol " << i;
        adaptModel(reader, symbol);
    }
    EXPECT_TRUE(sameModel(writer, reader));
}

TEST(BitWriter, PacksMostSignificantFirstAndPadsWithZeros)
{
    std::vector<std::uint8_t> bytes;
    BitWriter out(bytes);
    out.writeBit(1);
    out.writeBits(0x2, 3);           // 010
    out.writeBits(0xABCDEF01u, 32);  // crosses the accumulator's drain
    out.writeBit(1);
    EXPECT_EQ(out.bitCount(), 37u);
    out.finish();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xAA, 0xBC, 0xDE, 0xF0, 0x18}));
}

} // namespace
} // namespace qrb
