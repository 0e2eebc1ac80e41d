// Tests of the board's output path: gain and position over a sound.

#include "board/SoundRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace tovrik::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

TEST(ApplyGainTest, Samples_AreScaledAndRoundedToNearest) {
    const std::vector<std::int16_t> in{32767, -32768, 1000, -3, 0};
    const struct {
        float gain;
        std::vector<std::int16_t> out;
    } cases[] = {{1.0F, {32767, -32768, 1000, -3, 0}},
                 {0.5F, {16384, -16384, 500, -2, 0}},
                 {0.07F, {2294, -2294, 70, 0, 0}},
                 {0.0F, {0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        std::vector<std::int16_t> out(in.size(), 111);
        ApplyGain(in, out, c.gain);
        EXPECT_EQ(out, c.out);
    }
}

class SoundRendererTest : public testing::Test {
protected:
    // Five stereo frames: left 100, 200, ... and right the negative.
    std::vector<std::int16_t> samples{100, -100, 200, -200, 300, -300, 400, -400, 500, -500};
    SoundRenderer renderer{samples, 2};
};

TEST_F(SoundRendererTest, GainChangeBetweenBlocks_AppliesToTheNextBlockWithoutRestarting) {
    std::vector<std::int16_t> block(4);
    EXPECT_TRUE(renderer.render(block));
    EXPECT_THAT(block, ElementsAre(100, -100, 200, -200));
    renderer.setGain(0.5F);
    EXPECT_TRUE(renderer.render(block));
    EXPECT_THAT(block, ElementsAre(150, -150, 200, -200));
    EXPECT_EQ(renderer.positionFrames(), 4U);
}

TEST_F(SoundRendererTest, LastBlock_IsPaddedWithSilenceAndEndsThePlayback) {
    std::vector<std::int16_t> block(8, 7);
    EXPECT_TRUE(renderer.render(block));
    EXPECT_FALSE(renderer.render(block));
    EXPECT_THAT(block, ElementsAre(500, -500, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(renderer.positionFrames(), renderer.lengthFrames());
    EXPECT_FALSE(renderer.render(block));
    EXPECT_THAT(block, ElementsAreArray(std::vector<std::int16_t>(8, 0)));
}

TEST_F(SoundRendererTest, BlockEndingExactlyAtTheLastFrame_EndsThePlayback) {
    std::vector<std::int16_t> block(10);
    EXPECT_FALSE(renderer.render(block));
    EXPECT_EQ(block, samples);
}

} // namespace
} // namespace tovrik::test
