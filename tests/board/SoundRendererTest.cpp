// Tests of the board's output path: the sample ring, gain, silence while the
// decoding is behind, and the end of a sound.

#include "board/SoundRenderer.h"
#include "board/SampleRing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace tovrik::test {
namespace {

using testing::Each;
using testing::ElementsAre;

TEST(ApplyGainTest, Samples_AreScaledAndRoundedToNearest) {
    const std::vector<std::int16_t> in{32767, -32768, 1000, -3, 0};
    // Rounding is to nearest with halves away from zero. For example, 32767 × 0.5 = 16383.5 gives
    // 16384, −3 × 0.5 = −1.5 gives −2, and 32767 × 0.07 ≈ 2293.7 gives 2294.
    const struct {
        float gain;
        std::vector<std::int16_t> out;
    } cases[] = {{1.0F, {32767, -32768, 1000, -3, 0}},
                 {0.5F, {16384, -16384, 500, -2, 0}},
                 {0.07F, {2294, -2294, 70, 0, 0}},
                 {0.0F, {0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        // Prefilled with 111, so any sample left unwritten would show.
        std::vector<std::int16_t> out(in.size(), 111);
        ApplyGain(in, out, c.gain);
        EXPECT_EQ(out, c.out);
    }
}

TEST(SampleRingTest, WritesAndReadsAcrossTheWrapInOrder) {
    SampleRing ring(5);
    std::vector<std::int16_t> out(5);
    ASSERT_TRUE(ring.write(std::vector<std::int16_t>{1, 2, 3}));
    // Reads return how many samples they took: two of the three held.
    EXPECT_EQ(ring.read(std::span(out).first(2)), 2U);
    // Four more fit only now that two were read; they wrap past the end.
    ASSERT_TRUE(ring.write(std::vector<std::int16_t>{4, 5, 6, 7}));
    // The ring now holds 3, 4, 5, 6 and 7, its full capacity of five.
    EXPECT_EQ(ring.writable(), 0U);
    EXPECT_EQ(ring.read(out), 5U);
    EXPECT_THAT(out, ElementsAre(3, 4, 5, 6, 7));
    // Counts every sample ever written (3 + 4), not just those still held.
    EXPECT_EQ(ring.writtenTotal(), 7U);
}

TEST(SampleRingTest, WriteThatDoesNotFit_WritesNothing) {
    SampleRing ring(4);
    ASSERT_TRUE(ring.write(std::vector<std::int16_t>{1, 2, 3}));
    // Two samples need two free slots but only one is left, so the whole write is refused and
    // nothing is stored.
    EXPECT_FALSE(ring.write(std::vector<std::int16_t>{4, 5}));
    std::vector<std::int16_t> out(4, -1);
    EXPECT_EQ(ring.read(out), 3U);
    // Only three samples come back, and the fourth slot keeps its -1.
    EXPECT_THAT(out, ElementsAre(1, 2, 3, -1));
}

TEST(SampleRingTest, IsExhaustedOnlyWhenFinishedAndEmpty) {
    SampleRing ring(4);
    std::vector<std::int16_t> out(4);
    // An empty ring that is not finished is not exhausted, since more may still be written.
    EXPECT_FALSE(ring.exhausted());
    ASSERT_TRUE(ring.write(std::vector<std::int16_t>{1, 2}));
    ring.finishWriting();
    // Finished but still holding two samples.
    EXPECT_FALSE(ring.exhausted());
    ring.read(out);
    EXPECT_TRUE(ring.exhausted());
}

class SoundRendererTest : public testing::Test {
protected:
    // Writes stereo frames: left 100, 200, ... and right the negative.
    void WriteFrames(int first, int count) {
        std::vector<std::int16_t> samples;
        for (int frame = first; frame < first + count; ++frame) {
            samples.push_back(static_cast<std::int16_t>(100 * frame));
            samples.push_back(static_cast<std::int16_t>(-100 * frame));
        }
        ASSERT_TRUE(ring.write(samples));
    }

    // Sixteen samples hold eight stereo frames, and the renderer reads them two channels at a
    // time.
    SampleRing ring{16};
    SoundRenderer renderer{ring, 2};
};

TEST_F(SoundRendererTest, GainChangeBetweenBlocks_AppliesToTheNextBlockWithoutRestarting) {
    WriteFrames(1, 4);
    std::vector<std::int16_t> block(4);
    EXPECT_EQ(renderer.render(block).Samples, 4U);
    EXPECT_THAT(block, ElementsAre(100, -100, 200, -200));
    renderer.setGain(0.5F);
    EXPECT_TRUE(renderer.render(block).More);
    // The first block took frames 1 and 2 at full gain; frames 3 and 4 come out at half: 300 gives
    // 150 and 400 gives 200.
    EXPECT_THAT(block, ElementsAre(150, -150, 200, -200));
    EXPECT_EQ(renderer.positionFrames(), 4U);
}

TEST_F(SoundRendererTest, DecodingBehind_GivesSilenceAndTheSoundGoesOn) {
    WriteFrames(1, 1);
    std::vector<std::int16_t> block(4, 7);
    const auto rendered = renderer.render(block);
    // Only frame 1 is there, so the rest of the block is zeros. More stays true because writing is
    // not finished.
    EXPECT_EQ(rendered.Samples, 2U);
    EXPECT_TRUE(rendered.More);
    EXPECT_THAT(block, ElementsAre(100, -100, 0, 0));
    EXPECT_TRUE(renderer.render(block).More);
    EXPECT_THAT(block, Each(0));
    WriteFrames(2, 2);
    EXPECT_EQ(renderer.render(block).Samples, 4U);
    EXPECT_THAT(block, ElementsAre(200, -200, 300, -300));
    // Only real frames advance the position, which is 3 here; silent padding does not count.
    EXPECT_EQ(renderer.positionFrames(), 3U);
}

TEST_F(SoundRendererTest, LastBlock_IsPaddedWithSilenceAndEndsThePlayback) {
    WriteFrames(1, 5);
    ring.finishWriting();
    std::vector<std::int16_t> block(8, 7);
    // A block of eight samples takes frames 1 to 4; the second block gets frame 5 plus three
    // silent frames.
    EXPECT_TRUE(renderer.render(block).More);
    const auto last = renderer.render(block);
    EXPECT_FALSE(last.More);
    EXPECT_EQ(last.Samples, 2U);
    EXPECT_THAT(block, ElementsAre(500, -500, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(renderer.positionFrames(), 5U);
    // After the end, rendering keeps giving silence and More stays false.
    EXPECT_FALSE(renderer.render(block).More);
    EXPECT_THAT(block, Each(0));
}

TEST_F(SoundRendererTest, BlockEndingExactlyAtTheLastFrame_EndsThePlayback) {
    WriteFrames(1, 5);
    ring.finishWriting();
    std::vector<std::int16_t> block(10);
    // A block of exactly ten samples takes all five frames and ends the playback in the same call,
    // with no extra silent block.
    EXPECT_FALSE(renderer.render(block).More);
    EXPECT_THAT(block, ElementsAre(100, -100, 200, -200, 300, -300, 400, -400, 500, -500));
}

} // namespace
} // namespace tovrik::test
