// The mode stream (pairs, contexts, repeats) and run lengths, decoded from hand-made bits.

#include "decoder/decoder_state.hpp"
#include "entropy/mode_stream.hpp"
#include "entropy/run_length.hpp"
#include "fake_host.hpp"
#include "stream_builder.hpp"

#include <gtest/gtest.h>

namespace qrb {
namespace {

// A fresh decoder state reading `coded` from its first bit.
struct StreamFixture {
    test::FakeHost host;
    DecoderState state;
    CarryState carry;

    explicit StreamFixture(std::vector<std::uint8_t> coded) : host(std::move(coded), 0, 0, 16)
    {
        EXPECT_EQ(createDecoderState(state, host, 16), LoadResult::Done);
        state.bits.reader = host.openReader(test::FakeHost::kFile);
        primeBitReader(state.bits);
    }
    ~StreamFixture() { releaseDecoderState(state); }

    // The next mode as line reconstruction fetches it; -1 when refused.
    int fetch() { return fetchMode(state, carry) ? state.modes.currentMode : -1; }
};

TEST(ModeStream, FirstPairOfALoadIsReadWithContextFour)
{
    test::BitWriter bits;
    bits.bits({1, 1, 0, 1, 0, 0, 0, 1});
    StreamFixture f(bits.bytes());
    ASSERT_TRUE(nextMode(f.state));
    EXPECT_EQ(f.state.modes.currentMode, 4);
    EXPECT_EQ(f.state.modes.contextMode, 4);
    EXPECT_TRUE(f.state.modes.secondPending);
    const std::size_t bitsRead = static_cast<std::size_t>(f.state.bits.position) * 8;
    ASSERT_TRUE(nextMode(f.state));  // the second mode reads no bit
    EXPECT_EQ(f.state.modes.currentMode, 4);
    EXPECT_EQ(static_cast<std::size_t>(f.state.bits.position) * 8, bitsRead);
    EXPECT_EQ(f.state.bits.mask, 0x01);  // all eight bits used, no more
    const PairModel& model = *f.state.pairModels[4];
    EXPECT_EQ(model.weights[model.leafIndex[68]], 1u);
}

TEST(ModeStream, PairEndSymbolGivesRepeatThenAnInvalidMode)
{
    // 0: the end symbol 188 = modes 11 and 12; then the repeat count 2 (escape 1, 000010).
    test::BitWriter bits;
    bits.bit(0).bit(1).value(2, 6);
    StreamFixture f(bits.bytes());
    EXPECT_EQ(f.fetch(), V0);
    EXPECT_EQ(f.state.modes.repeatCount, 1u);
    EXPECT_EQ(f.fetch(), V0);
    EXPECT_EQ(f.fetch(), 12);
}

TEST(ModeStream, SecondModeZeroSwitchesToTheContextModels)
{
    test::StreamBuilder stream;
    stream.pair(9, 0).pair(3, 8).pair(4, 4);
    StreamFixture f(stream.bytes());
    for (int expected : {9, 0, 3, 8, 4, 4}) {
        EXPECT_EQ(f.fetch(), expected);
    }
    EXPECT_EQ(f.state.contextModels[0]->weights[0], 3u);  // counted 3 once
    EXPECT_EQ(f.state.contextModels[1]->weights[0], 3u);  // counted 8 once
    EXPECT_EQ(f.state.contextModels[8]->weights[0], 3u);
    EXPECT_EQ(f.state.pairModels[0]->weights[0], 2u);     // never read
}

TEST(ModeStream, RepeatCountsYieldThatManyV0Steps)
{
    struct Case {
        int count;
        std::uint32_t owedAfterFirst;
    };
    for (const Case c : {Case{1, 0}, Case{5, 4}, Case{64, 63}, Case{0, 0xFFFFFFFFu}}) {
        test::StreamBuilder stream;
        stream.pair(11, 9).count(c.count);
        StreamFixture f(stream.bytes());
        EXPECT_EQ(f.fetch(), V0) << c.count;
        EXPECT_EQ(f.state.modes.repeatCount, c.owedAfterFirst) << c.count;
        const auto position = f.state.bits.position;
        const auto mask = f.state.bits.mask;
        for (int i = 1; i < std::min(c.count == 0 ? 100 : c.count, 100); ++i) {
            EXPECT_EQ(f.fetch(), V0);
        }
        EXPECT_EQ(f.state.bits.position, position);  // repeats read no bits
        EXPECT_EQ(f.state.bits.mask, mask);
        if (c.count > 0 && c.count < 100) {
            EXPECT_EQ(f.fetch(), Horizontal);  // then the pair's second mode
        }
    }
}

TEST(ModeStream, CarriedModeComesFirstAndLeavesThePairAlone)
{
    test::StreamBuilder stream;
    stream.pair(9, 10);
    StreamFixture f(stream.bytes());
    EXPECT_EQ(f.fetch(), Horizontal);
    f.carry = {true, VR1};
    EXPECT_EQ(f.fetch(), VR1);
    EXPECT_FALSE(f.carry.pending);
    EXPECT_EQ(f.fetch(), Pass);
}

TEST(ModeStream, RefusesAnEscapedPairAlreadyHeldOrBeyondThePairValues)
{
    {
        // (9, 9) is coded, then escaped again in context 9.
        test::StreamBuilder stream;
        stream.pair(9, 9).pairEscapeCode().forcedPairEscapeHalf(9).forcedPairEscapeHalf(9);
        StreamFixture f(stream.bytes());
        EXPECT_EQ(f.fetch(), Horizontal);
        EXPECT_EQ(f.fetch(), Horizontal);
        // The first half is an escape of a value pairEscapeModel holds.
        EXPECT_EQ(f.fetch(), -1);
    }
    {
        // Halves 12 and 0: the pair 192 has no place in a pair model.
        test::StreamBuilder stream;
        stream.pairEscapeCode().forcedPairEscapeHalf(12).forcedPairEscapeHalf(0).flag(1).flag(1);
        StreamFixture f(stream.bytes());
        EXPECT_EQ(f.fetch(), -1);
        EXPECT_EQ(f.state.pairModels[4]->nodeCount, 3);
        EXPECT_EQ(f.state.pairEscapeModel->nodeCount, 7);  // both halves read and counted
    }
}

TEST(RunLength, ChunksCombineIntoRuns)
{
    struct Case {
        int a, b, c, chunks;
        std::int32_t run;
    };
    const Case cases[] = {
        {17, 0, 0, 1, 17},    {40, 3, 0, 2, 104},    {40, 20, 2, 3, 1160},
        {32, 0, 0, 2, 0},     {63, 31, 7, 3, 4095},  {63, 31, 63, 3, 32767},
        {64, 64, 64, 3, 32 + 1536 + 32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runFromChunks(c.a, c.b, c.c, c.chunks), c.run) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(RunLength, ReadsEachColourWithItsOwnModels)
{
    for (bool narrow : {true, false}) {
        test::StreamBuilder stream(narrow);
        const int longest = narrow ? 4095 : 32767;
        stream.run(1, 17).run(0, 104).run(1, 1160).run(0, longest).run(1, 17);
        StreamFixture f(stream.bytes());
        EXPECT_EQ(readRun(f.state, 1, narrow), 17);
        EXPECT_EQ(readRun(f.state, 0, narrow), 104);
        EXPECT_EQ(readRun(f.state, 1, narrow), 1160);
        EXPECT_EQ(readRun(f.state, 0, narrow), longest);
        EXPECT_EQ(readRun(f.state, 1, narrow), 17);
        EXPECT_FALSE(f.state.bits.atEnd);
        EXPECT_EQ(f.state.runModels[0]->weights[0], 2u + 2);  // 0-runs: chunk 1 counted twice
        EXPECT_EQ(f.state.runModels[3]->weights[0], 2u + 3);  // 1-runs: three times
    }
}

} // namespace
} // namespace qrb
