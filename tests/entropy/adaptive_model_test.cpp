// The model's tree after the bit sequences that show insertion, exchange and rescaling.

#include "entropy/adaptive_model.hpp"
#include "entropy/bit_reader.hpp"
#include "entropy/read_symbol.hpp"
#include "fake_host.hpp"
#include "reference_rules.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace qrb {
namespace {

// Slot contents as "w<weight>:<symbol>" for leaves and "w<weight>>child" for internal nodes.
std::string slots(const SmallModel& model)
{
    std::string out;
    for (int s = 0; s < model.nodeCount; ++s) {
        const ModelNode n = nodeAt(model, s);
        if (s != 0) {
            out += ' ';
        }
        out += 'w';
        out += std::to_string(n.weight);
        out += n.isLeaf ? ':' : '>';
        out += std::to_string(n.link);
    }
    return out;
}

// The code of a symbol as a string of bits, from the root down.
std::string codeOf(const SmallModel& model, int symbol)
{
    std::string code;
    for (int slot = model.leafIndex[symbol]; slot > 0;) {
        const int parent = model.parents[slot];
        code += slot == model.links[parent].link + 1 ? '1' : '0';
        slot = parent;
    }
    return {code.rbegin(), code.rend()};
}

// Reads symbols from a model over a hand-written bit stream.
struct ModelFixture {
    std::unique_ptr<SmallModel> model = std::make_unique<SmallModel>();
    std::unique_ptr<test::FakeHost> host;
    std::vector<std::uint8_t> buffer;
    BitReader bits;

    explicit ModelFixture(const test::BitWriter& stream)
    {
        initModel(*model);
        host = std::make_unique<test::FakeHost>(stream.bytes(), 0, 0, 0);
        buffer.resize(64);
        bits.host = host.get();
        bits.reader = host->openReader(test::FakeHost::kFile);
        bits.buffer = buffer.data();
        bits.fill = static_cast<std::int32_t>(buffer.size());
        primeBitReader(bits);
    }

    int next(int escapeBits = 4) { return readCountedSymbol(*model, escapeBits, bits); }
};

TEST(AdaptiveModel, StartsWithEndAndEscapeLeaves)
{
    SmallModel model;
    initModel(model);
    EXPECT_EQ(slots(model), "w2>1 w1:64 w1:65");
    EXPECT_EQ(codeOf(model, SmallModel::kEndSymbol), "0");
    EXPECT_EQ(codeOf(model, SmallModel::kEscapeSymbol), "1");
}

TEST(AdaptiveModel, InsertsExchangesAndSplitsTheLastSlot)
{
    test::BitWriter stream;
    stream.bits({1, 0, 1, 0, 1}).bits({0, 1}).bits({0, 0}).bits({0, 0, 1, 1});
    ModelFixture f(stream);

    ASSERT_EQ(f.next(), 5);  // escape, then 0101
    EXPECT_EQ(slots(*f.model), "w3>1 w2>3 w1:64 w1:65 w1:5");
    EXPECT_EQ(codeOf(*f.model, 64), "1");
    EXPECT_EQ(codeOf(*f.model, 65), "00");
    EXPECT_EQ(codeOf(*f.model, 5), "01");

    ASSERT_EQ(f.next(), 5);
    EXPECT_EQ(slots(*f.model), "w4>1 w2>3 w2:5 w1:65 w1:64");
    EXPECT_EQ(codeOf(*f.model, 5), "1");
    EXPECT_EQ(codeOf(*f.model, 65), "00");
    EXPECT_EQ(codeOf(*f.model, 64), "01");

    // The split now takes the end symbol's leaf, which sits in the last slot.
    ASSERT_EQ(f.next(), 3);
    EXPECT_EQ(slots(*f.model), "w5>1 w3>3 w2:5 w2>5 w1:65 w1:64 w1:3");
    EXPECT_EQ(codeOf(*f.model, 5), "1");
    EXPECT_EQ(codeOf(*f.model, 65), "01");
    EXPECT_EQ(codeOf(*f.model, 64), "000");
    EXPECT_EQ(codeOf(*f.model, 3), "001");
}

TEST(AdaptiveModel, RescaleOfTheWorkedExample)
{
    // A tree whose leaves weigh 6, 4, 2 and 1 in slot order: 0 root, 1 leaf 6, 2 node 7,
    // 3 leaf 4, 4 node 3, 5 leaf 2, 6 leaf 1.
    SmallModel model;
    initModel(model);
    model.nodeCount = 7;
    setNode(model, 0, {13, -1, 0, 1});
    setNode(model, 1, {6, 0, 1, 10});
    setNode(model, 2, {7, 0, 0, 3});
    setNode(model, 3, {4, 2, 1, 11});
    setNode(model, 4, {3, 2, 0, 5});
    setNode(model, 5, {2, 4, 1, 12});
    setNode(model, 6, {1, 4, 1, 13});
    for (auto& slot : model.leafIndex) {
        slot = -1;
    }
    model.leafIndex[10] = 1;
    model.leafIndex[11] = 3;
    model.leafIndex[12] = 5;
    model.leafIndex[13] = 6;
    // Bring the root to the threshold without disturbing the shape, then count.
    model.weights[0] = kRescaleWeight;
    adaptModel(model, 10);
    // Halved: 3, 2, 1, 1; the node over the last two (weight 2) lands ahead of the leaf of
    // weight 2; then 10 is counted.
    EXPECT_EQ(codeOf(model, 10), "1");
    EXPECT_EQ(codeOf(model, 11), "01");
    EXPECT_EQ(codeOf(model, 12), "000");
    EXPECT_EQ(codeOf(model, 13), "001");
    EXPECT_EQ(model.weights[model.leafIndex[10]], 4u);
    EXPECT_EQ(model.weights[model.leafIndex[11]], 2u);
    EXPECT_EQ(model.links[3].isLeaf, 0);
    EXPECT_EQ(model.weights[3], 2u);
    EXPECT_EQ(model.weights[0], 8u);
}

TEST(AdaptiveModel, RescalesWhenTheRootReachesThreshold)
{
    SmallModel model;
    initModel(model);
    insertSymbol(model, 7);
    adaptModel(model, 7);
    while (model.weights[0] < kRescaleWeight) {
        adaptModel(model, 7);
    }
    ASSERT_EQ(model.weights[model.leafIndex[7]], kRescaleWeight - 2);
    adaptModel(model, 7);
    const std::uint32_t halved = (kRescaleWeight - 2 + 1) / 2;
    EXPECT_EQ(model.weights[model.leafIndex[7]], halved + 1);
    EXPECT_EQ(model.weights[model.leafIndex[SmallModel::kEndSymbol]], 1u);
    EXPECT_EQ(model.weights[model.leafIndex[SmallModel::kEscapeSymbol]], 1u);
    EXPECT_EQ(model.weights[0], halved + 1 + 2);
}

template <typename Model>
void fillEveryValue()
{
    auto model = std::make_unique<Model>();
    initModel(*model);
    for (int v = 0; v < Model::kEndSymbol; ++v) {
        insertSymbol(*model, v);
        adaptModel(*model, v);
    }
    EXPECT_EQ(model->nodeCount, Model::kSlots);
    for (int v = 0; v < Model::kSymbols; ++v) {
        EXPECT_NE(model->leafIndex[v], -1);
        EXPECT_EQ(model->links[model->leafIndex[v]].link, v);
    }
}

TEST(AdaptiveModel, EveryValueFillsEveryNodeSlot)
{
    fillEveryValue<SmallModel>();
    fillEveryValue<PairModel>();
}

TEST(ReadSymbol, RefusesAnEscapeOfAHeldValueUntilTheDataEnd)
{
    // 5 is inserted (1 0101), then escaped again (00 0101).
    test::BitWriter stream;
    stream.bits({1, 0, 1, 0, 1}).bits({0, 0}).value(5, 4);
    {
        ModelFixture f(stream);
        ASSERT_EQ(f.next(), 5);
        EXPECT_EQ(f.next(), kRefusedSymbol);
        EXPECT_EQ(f.model->nodeCount, 5);  // nothing inserted
    }
    // 1 0000 inserts 0; the byte's last three bits 000 and the zeros after the end are an
    // escape of 0 again: taken as the held value and counted on its leaf.
    test::BitWriter shortStream;
    shortStream.bits({1, 0, 0, 0, 0});
    ModelFixture f(shortStream);
    ASSERT_EQ(f.next(), 0);
    EXPECT_EQ(f.next(), 0);
    EXPECT_TRUE(f.bits.atEnd);
    EXPECT_EQ(f.model->nodeCount, 5);
    EXPECT_EQ(f.model->weights[f.model->leafIndex[0]], 2u);
}

// Long random symbol sequences, rescales included, counted by the model and by the plain
// linear-scan statement of the rules: the two trees stay identical slot for slot.
template <typename Model>
void countLikeTheReference(std::uint32_t seed, int symbols)
{
    auto model = std::make_unique<Model>();
    auto expected = std::make_unique<Model>();
    initModel(*model);
    initModel(*expected);
    std::mt19937 random(seed);
    // A skewed choice, so that some symbols climb high and the weights pass one another.
    std::geometric_distribution<int> pick(0.08);
    for (int i = 0; i < symbols; ++i) {
        const int symbol = std::min(pick(random), Model::kEndSymbol);
        if (!holdsSymbol(*model, symbol)) {
            insertSymbol(*model, symbol);
            insertSymbol(*expected, symbol);
        }
        adaptModel(*model, symbol);
        reference::adaptModel(*expected, symbol);
        ASSERT_EQ(model->nodeCount, expected->nodeCount);
        for (int s = 0; s < model->nodeCount; ++s) {
            const ModelNode a = nodeAt(*model, s);
            const ModelNode b = nodeAt(*expected, s);
            ASSERT_TRUE(a.weight == b.weight && a.parent == b.parent && a.isLeaf == b.isLeaf && a.link == b.link)
                << "slot " << s << " after " << i + 1 << " symbols";
        }
        ASSERT_TRUE(std::equal(std::begin(model->leafIndex), std::end(model->leafIndex), std::begin(expected->leafIndex)));
    }
}

TEST(AdaptiveModel, CountsExactlyAsTheLinearScanOverLongSequences)
{
    countLikeTheReference<SmallModel>(1, 120000);
    countLikeTheReference<PairModel>(2, 120000);
}

} // namespace
} // namespace qrb
