// Tests of the effects' per-Block sample arithmetic.

#include "recorder/editor/BlockEffects.h"

#include "recorder/core/Samples.h"
#include "recorder/core/global.h"
#include "recorder/editor/Processing.h"
#include "tests/support/ConstantBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tovrik {
namespace {

using test::ConstantBlock;
using Bytes = std::vector<std::uint8_t>;

// Each frame is four bytes: the left sample first, and the right sample two bytes after it.
std::int16_t Left(const Bytes& block, std::uint32_t frame) {
    return ReadSample(block.data() + 4 * frame);
}

std::int16_t Right(const Bytes& block, std::uint32_t frame) {
    return ReadSample(block.data() + 4 * frame + 2);
}

// Every frame of the processed Block holds the same pair.
void ExpectEveryFrame(const Bytes& block, std::int16_t left, std::int16_t right) {
    // ASSERT returns from this helper at the first wrong sample, so a bad Block reports one frame
    // rather than thousands.
    for (std::uint32_t frame = 0; frame < FramesPerBlock; ++frame) {
        ASSERT_EQ(Left(block, frame), left) << "frame " << frame;
        ASSERT_EQ(Right(block, frame), right) << "frame " << frame;
    }
}

// One Amplify case: a constant stereo pair, the percent given to Effect::Amplify, and the pair
// expected in every output frame; name labels the test.
struct AmplifyCase {
    const char* name;
    std::int16_t left, right;
    std::int32_t percent;
    std::int16_t expectedLeft, expectedRight;
};

class AmplifyBlockTest : public testing::TestWithParam<AmplifyCase> {};

TEST_P(AmplifyBlockTest, ScalesEachChannelRoundingHalvesToEvenAndSaturating) {
    const AmplifyCase& c = GetParam();
    const Bytes in = ConstantBlock(c.left, c.right);
    // Filled with 0xAA, so a frame AmplifyBlock left unwritten cannot read as the expected pair by
    // chance.
    Bytes out(BlockBytes, 0xAA);
    // The factor comes from Effect::Amplify, so its percent-to-factor conversion is tested along
    // with the Block arithmetic.
    AmplifyBlock(in.data(), out.data(), Effect::Amplify(c.percent).AmpFactor);
    ExpectEveryFrame(out, c.expectedLeft, c.expectedRight);
}

// Halves round to even. At 50%, 3 and 5 give 1.5 and 2.5, both 2; at 250%, 1 and 3 give 2.5 and
// 7.5, so 2 and 8. Inverting -32768 gives 32768, saturated to 32767, and -3000 at 1500% gives
// -45000, saturated to -32768.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmplifyBlockTest,
    testing::Values(
        AmplifyCase{"DoubleOf20000_Saturates", 20000, -20000, 200, 32767, -32768},
        AmplifyCase{"MinusFiftyPercent_InvertsAndHalves", 20000, -7, -50, -10000, 4},
        AmplifyCase{"FifteenHundredPercent", 1000, -3000, 1500, 15000, -32768},
        AmplifyCase{"Halves_RoundToEven", 3, 5, 50, 2, 2},
        AmplifyCase{"NegativeHalves_RoundToEven", -3, -5, 50, -2, -2},
        AmplifyCase{"TwoAndAHalfTimes_RoundToEven", 1, 3, 250, 2, 8},
        // 0.15 as a double lies just below 0.15: 10 x 0.15 is 1.4999... in
        // extended precision, while a double product would round to 1.5 and
        // then to 2.
        AmplifyCase{"ProductKeptInExtendedPrecision", 10, -10, 15, 1, -1},
        AmplifyCase{"InvertedLowestSample_Saturates", -32768, 32767, -100, 32767, -32767},
        AmplifyCase{"HundredPercent_KeepsFullScale", 32767, -32768, 100, 32767, -32768}),
    [](const testing::TestParamInfo<AmplifyCase>& info) { return info.param.name; });

struct NormalizeCase {
    const char* name;
    std::int16_t left, right;
    float factor;
    std::int16_t expectedLeft, expectedRight;
};

class NormalizeBlockTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeBlockTest, ScalesBySingleFactor) {
    const NormalizeCase& c = GetParam();
    const Bytes in = ConstantBlock(c.left, c.right);
    // 0xAA again shows any frame left unwritten.
    Bytes out(BlockBytes, 0xAA);
    NormalizeBlock(in.data(), out.data(), c.factor);
    ExpectEveryFrame(out, c.expectedLeft, c.expectedRight);
}

// 16384 times 32767/16384 lands exactly on 32767, and its negative on -32767. With the silence
// factor 32767, 1 gives 32767, while -2 gives -65534, saturated to -32768.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeBlockTest,
    testing::Values(NormalizeCase{"Peak16384_ReachesFullScale", 16384, -16384, 32767.0f / 16384.0f,
                                  32767, -32767},
                    NormalizeCase{"FactorOne_KeepsLowestSample", -32768, 12345, 1.0f, -32768,
                                  12345},
                    NormalizeCase{"SilenceFactor_KeepsZeros", 0, 0, 32767.0f, 0, 0},
                    NormalizeCase{"SilenceFactor_OnOneAndTwo", 1, -2, 32767.0f, 32767, -32768}),
    [](const testing::TestParamInfo<NormalizeCase>& info) { return info.param.name; });

struct FadeCase {
    const char* name;
    bool fadeIn;
    std::int16_t sample;
    std::int16_t firstFrame, lastFrame;
};

class FadeOverTwoBlocksTest : public testing::TestWithParam<FadeCase> {};

// A fade over Blocks 1..2 (8820 frames) is one ramp: the gain carries over
// from the first Block into the second.
TEST_P(FadeOverTwoBlocksTest, RampRunsFromFirstFrameToLast) {
    const FadeCase& c = GetParam();
    // Blocks 1 to 2 inclusive: at 4410 frames per Block, the ramp spans 8820 frames.
    const Effect effect = c.fadeIn ? Effect::FadeIn(1, 2) : Effect::FadeOut(1, 2);
    // A copy that the fade functions advance; passing the same one to both calls is what carries
    // the gain across the boundary.
    FadeRamp ramp = effect.Ramp;
    const Bytes in = ConstantBlock(c.sample, c.sample);
    Bytes first(BlockBytes), second(BlockBytes);
    // Both functions share one signature, so either can be picked by case.
    auto fade = c.fadeIn ? FadeInBlock : FadeOutBlock;
    fade(in.data(), first.data(), ramp);
    fade(in.data(), second.data(), ramp);

    EXPECT_EQ(Left(first, 0), c.firstFrame);
    EXPECT_EQ(Right(first, 0), c.firstFrame);
    EXPECT_EQ(Left(second, FramesPerBlock - 1), c.lastFrame);
    EXPECT_EQ(Right(second, FramesPerBlock - 1), c.lastFrame);
    // No jump at the Block boundary: neighbouring frames differ by one step
    // of the ramp (|sample| / 8820 < 4) at most, rounded.
    EXPECT_LE(std::abs(Left(second, 0) - Left(first, FramesPerBlock - 1)), 4);
    // After the first Block's 4410 frames the gain is about one half, so the sample stands near
    // half its size, within a few steps of rounding.
    EXPECT_LE(std::abs(Left(first, FramesPerBlock - 1)), std::abs(c.sample) / 2 + 4);
    EXPECT_GE(std::abs(Left(first, FramesPerBlock - 1)), std::abs(c.sample) / 2 - 4);
}

// Fading in, the first frame's gain is 1/8820: 32767/8820 is 3.715, rounded to 4, and -32768 gives
// -4. The last frame reaches gain 1, the full sample, and a fade out reaches 0.
INSTANTIATE_TEST_SUITE_P(Cases, FadeOverTwoBlocksTest,
                         testing::Values(FadeCase{"InOfFullScale", true, 32767, 4, 32767},
                                         FadeCase{"InOfLowestSample", true, -32768, -4, -32768},
                                         // 32767 x 8819/8820 = 32763.28
                                         FadeCase{"OutOfFullScale", false, 32767, 32763, 0},
                                         FadeCase{"OutOfLowestSample", false, -32768, -32764, 0}),
                         [](const testing::TestParamInfo<FadeCase>& info) {
                             return info.param.name;
                         });

TEST(FadeRampTest, FadeInStepsFromZeroByOneOverTheSelectionsFrames) {
    struct Case {
        std::uint32_t selStart, selEnd;
        double frames;
    };
    // 1000000 Blocks hold 4410000000 frames, more than 32 bits count.
    for (const Case& c : {Case{1, 2, 8820.0}, Case{5, 5, 4410.0}, Case{1, 1000000, 4.41e9}}) {
        const Effect in = Effect::FadeIn(c.selStart, c.selEnd);
        EXPECT_EQ(in.Kind, EffectKind::FadeIn);
        EXPECT_DOUBLE_EQ(in.Ramp.FadeStep, 1.0 / c.frames) << c.selEnd;
        EXPECT_EQ(in.Ramp.FadeGain, 0.0);
        const Effect out = Effect::FadeOut(c.selStart, c.selEnd);
        EXPECT_EQ(out.Kind, EffectKind::FadeOut);
        EXPECT_DOUBLE_EQ(out.Ramp.FadeStep, 1.0 / c.frames) << c.selEnd;
        EXPECT_EQ(out.Ramp.FadeGain, 1.0);
    }
}

TEST(FadeRampTest, GainAdvancesOncePerFrameNotPerSample) {
    // Step 1/8820, with a starting gain of 0.
    FadeRamp ramp{1.0 / 8820.0, 0.0};
    const Bytes in = ConstantBlock(8820, -8820);
    Bytes out(BlockBytes);
    FadeInBlock(in.data(), out.data(), ramp);
    // Frame f (from 0) is scaled by (f + 1) / 8820: 8820 x that is f + 1.
    for (std::uint32_t frame : {0u, 1u, 2u, 1000u, FramesPerBlock - 1}) {
        EXPECT_EQ(Left(out, frame), static_cast<std::int16_t>(frame + 1)) << frame;
        EXPECT_EQ(Right(out, frame), -static_cast<std::int16_t>(frame + 1)) << frame;
    }
    // After one Block the gain has taken 4410 steps of 1/8820, which is half the way.
    EXPECT_NEAR(ramp.FadeGain, 0.5, 1e-12);
}

TEST(SilenceBlockTest, ZeroesEveryByte) {
    // 0xA5 in every byte, so any byte SilenceBlock missed stays nonzero.
    Bytes block(BlockBytes, 0xA5);
    SilenceBlock(block.data());
    EXPECT_EQ(block, Bytes(BlockBytes, 0));
}

} // namespace
} // namespace tovrik
