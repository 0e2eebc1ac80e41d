// The effects' double-precision arithmetic against the extended-precision
// arithmetic it stands for, kept here as the reference: every 16-bit sample
// under a table of factors, a whole 10-minute fade in and out byte for
// byte, and the fade's gains bit for bit against the one-at-a-time sum.
#include "recorder/core/Samples.h"
#include "recorder/core/global.h"
#include "recorder/editor/BlockEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace tovrik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sample arithmetic as first built: the product in extended precision,
// saturated, rounded to nearest with ties to even by adding and taking away
// 1.5 x 2^63, where long doubles lie one apart.
std::int16_t ExtendedScale(std::int16_t sample, long double factor) {
    constexpr long double Shift = 0x1.8p63L;
    long double product = sample * factor;
    if (product > 32767.0L)
        product = 32767.0L;
    else if (product < -32768.0L)
        product = -32768.0L;
    return static_cast<std::int16_t>((product + Shift) - Shift);
}

// Every 16-bit value once, in 65536 / 8820 Blocks (the last one filled up
// with silence).
Bytes EverySample() {
    const std::size_t blocks = (65536 + 2 * FramesPerBlock - 1) / (2 * FramesPerBlock);
    Bytes bytes(blocks * BlockBytes, 0);
    for (int value = -32768; value <= 32767; ++value)
        WriteSample(bytes.data() + 2 * static_cast<std::size_t>(value + 32768),
                    static_cast<std::int16_t>(value));
    return bytes;
}

// Edge factors: zero of both signs, one and its neighbours, halves and their
// neighbours (products a hair from a half), thirds, the amplify prompt's
// percentages, normalise factors of single precision, a silent selection's
// 32767, huge factors that saturate everything, the steps of long fades;
// then random ones.
std::vector<double> Factors() {
    std::vector<double> factors = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   std::nextafter(1.0, 0.0),
                                   std::nextafter(1.0, 2.0),
                                   0.5,
                                   -0.5,
                                   std::nextafter(0.5, 0.0),
                                   std::nextafter(0.5, 1.0),
                                   1.5,
                                   std::nextafter(1.5, 0.0),
                                   std::nextafter(1.5, 2.0),
                                   2.5,
                                   1.0 / 3.0,
                                   2.0 / 3.0,
                                   1.0 / 6.0,
                                   0.1,
                                   1e-9,
                                   1.0 / 26460000.0,
                                   1.0 - 1.0 / 26460000.0,
                                   32767.0,
                                   static_cast<double>(32767.0f / 16384.0f),
                                   static_cast<double>(32767.0f / 10000.0f),
                                   static_cast<double>(32767.0f / 32767.0f),
                                   1e6,
                                   -1e6,
                                   2e7};
    for (const int percent : {1, 3, 7, 33, 99, 101, 150, 199, 200, 333, 1000, 1500, -50, -100})
        factors.push_back(percent / 100.0);
    // (k + 1/2) / s for samples s: the exact product is a half, or a hair off.
    for (const int s : {3, 7, 441, 4410, 32767})
        for (const int k : {0, 1, 100, 1234})
            factors.push_back((k + 0.5) / s);
    std::mt19937_64 random(28);
    std::uniform_real_distribution<double> unit(0.0, 1.0), wide(-4.0, 4.0);
    for (int i = 0; i < 250; ++i)
        factors.push_back(unit(random));
    for (int i = 0; i < 50; ++i)
        factors.push_back(wide(random));
    return factors;
}

TEST(EffectArithmetic, EverySampleUnderEveryFactorIsTheExtendedPrecisionResult) {
    const Bytes in = EverySample();
    Bytes out(in.size());
    for (const double factor : Factors()) {
        for (std::size_t at = 0; at < in.size(); at += BlockBytes)
            AmplifyBlock(in.data() + at, out.data() + at, factor);
        for (std::size_t i = 0; i < in.size(); i += 2) {
            const std::int16_t sample = ReadSample(in.data() + i);
            ASSERT_EQ(ReadSample(out.data() + i), ExtendedScale(sample, factor))
                << "sample " << sample << " factor " << std::hexfloat << factor;
        }
        // Normalise takes single precision.
        const auto single = static_cast<float>(factor);
        for (std::size_t at = 0; at < in.size(); at += BlockBytes)
            NormalizeBlock(in.data() + at, out.data() + at, single);
        for (std::size_t i = 0; i < in.size(); i += 2) {
            const std::int16_t sample = ReadSample(in.data() + i);
            ASSERT_EQ(ReadSample(out.data() + i), ExtendedScale(sample, single))
                << "sample " << sample << " factor " << std::hexfloat << single;
        }
    }
}

// The gains one frame after another, as the fade first computed them.
std::vector<double> SummedGains(double gain, double step, std::size_t count) {
    std::vector<double> gains(count);
    for (double& g : gains)
        g = gain += step;
    return gains;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Fades of every length up to 1500 frames and of 10 minutes, in and out;
// steps with short binary fractions, which make some sums exact ties
// between two neighbours; gains asked for in pieces of odd sizes.
TEST(EffectArithmetic, FadeGainsAreTheOneAtATimeSumsBitForBit) {
    struct Ramp {
        double start, step;
        std::size_t frames;
    };
    std::vector<Ramp> ramps;
    for (std::size_t frames = 1; frames <= 1500; ++frames) {
        ramps.push_back({0.0, 1.0 / static_cast<double>(frames), frames});
        ramps.push_back({1.0, -1.0 / static_cast<double>(frames), frames});
    }
    constexpr std::size_t TenMinutes = 6000 * std::size_t{FramesPerBlock};
    for (const double step : {1.0 / TenMinutes, 3 * 0x1p-25, 5 * 0x1p-30, 0x1p-24}) {
        ramps.push_back({0.0, step, TenMinutes});
        ramps.push_back({1.0, -step, TenMinutes});
    }
    for (const Ramp& ramp : ramps) {
        const std::vector<double> expected = SummedGains(ramp.start, ramp.step, ramp.frames);
        std::vector<double> gains(ramp.frames);
        double gain = ramp.start;
        for (std::size_t at = 0, piece = 1; at < ramp.frames; at += piece, piece = piece * 3 + 7) {
            piece = std::min(piece, ramp.frames - at);
            StepFadeGains(gain, ramp.step, gains.data() + at, piece);
        }
        ASSERT_TRUE(SameBits(gains, expected))
            << ramp.frames << " frames, step " << std::hexfloat << ramp.step;
        ASSERT_EQ(gain, expected.back());
    }
}

// Ten minutes of loud noise with silences and full-scale stretches, faded
// in and out whole, Block after Block, against the reference.
TEST(EffectArithmetic, TenMinuteFadesAreTheExtendedPrecisionResultByteForByte) {
    constexpr std::uint32_t Blocks = 6000;
    std::uint32_t noise = 10;
    const auto any = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<int>(noise >> 16) - 32768;
    };
    Bytes in(BlockBytes), out(BlockBytes), expected(BlockBytes);
    for (const bool fadeIn : {true, false}) {
        SCOPED_TRACE(fadeIn ? "fade in" : "fade out");
        const double step = 1.0 / (double{Blocks} * FramesPerBlock);
        FadeRamp ramp{step, fadeIn ? 0.0 : 1.0};
        double gain = ramp.FadeGain;
        for (std::uint32_t block = 0; block < Blocks; ++block) {
            for (std::size_t i = 0; i < BlockBytes; i += 2) {
                const int kind = static_cast<int>(block % 7);
                const int value = kind == 0   ? 0
                                  : kind == 1 ? (i % 4 == 0 ? 32767 : -32768)
                                              : any();
                WriteSample(in.data() + i, static_cast<std::int16_t>(value));
            }
            (fadeIn ? FadeInBlock : FadeOutBlock)(in.data(), out.data(), ramp);
            for (std::uint32_t frame = 0; frame < FramesPerBlock; ++frame) {
                gain = fadeIn ? gain + step : gain - step;
                for (std::size_t i = 4 * frame; i < 4 * frame + 4; i += 2)
                    WriteSample(expected.data() + i,
                                ExtendedScale(ReadSample(in.data() + i), gain));
            }
            ASSERT_EQ(out, expected) << "Block " << block;
        }
        EXPECT_EQ(ramp.FadeGain, gain);
    }
}

} // namespace
} // namespace tovrik
