#include "recorder/editor/BlockEffects.h"

#include "recorder/core/Samples.h"
#include "recorder/core/global.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tovrik {
namespace {

constexpr std::size_t SamplesPerBlock = std::size_t{FramesPerBlock} * 2;

constexpr long double LowestSample = -32768.0L;
constexpr long double HighestSample = 32767.0L;

// 1.5 x 2^(p - 1), p the significand bits of long double. Added to a value
// of magnitude below 2^(p - 2) it gives a sum where long doubles lie one
// apart, so the addition itself rounds the value to a whole number (to
// nearest, ties to even) and subtracting the shift again is exact.
constexpr long double ExtendedRoundingShift = [] {
    long double shift = 1.5L;
    for (int bit = 1; bit < std::numeric_limits<long double>::digits; ++bit)
        shift *= 2;
    return shift;
}();

// The sample arithmetic itself: the product in extended precision,
// saturated and then rounded (the bounds are whole numbers, so saturating
// first gives the same sample as rounding first).
std::int16_t ScaleSampleExtended(std::int16_t sample, long double factor) {
    long double product = sample * factor;
    if (product > HighestSample)
        product = HighestSample;
    else if (product < LowestSample)
        product = LowestSample;
    const long double rounded = (product + ExtendedRoundingShift) - ExtendedRoundingShift;
    return static_cast<std::int16_t>(static_cast<double>(rounded));
}

// The same in double precision, which the compiler vectorises. The double
// product d lies within 2^-37 of the exact product p when |d| <= 2^16, and
// the extended one within 2^-48 of p. Where d is more than 2^-30 away from
// every half-integer, p and the extended product lie on the same side of
// each, so both round to the whole number nearest d: the same sample. The
// few that lie closer are marked and taken again in extended precision.
// Beyond +-2^17 d is held there: every such product saturates either way.
constexpr double RoundingShift = 0x1.8p52;
constexpr double NearHalf = 0x1p-30;
constexpr double ProductBound = 0x1p17;

inline double RoundedProduct(double sample, double factor, bool& nearHalf) {
    const double product = std::clamp(sample * factor, -ProductBound, ProductBound);
    const double rounded = (product + RoundingShift) - RoundingShift;
    nearHalf = std::abs(std::abs(product - rounded) - 0.5) <= NearHalf;
    return std::clamp(rounded, -32768.0, 32767.0);
}

using BlockSamples = std::array<std::int16_t, SamplesPerBlock>;

void LoadSamples(const std::uint8_t* in, BlockSamples& samples) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(samples.data(), in, BlockBytes);
    } else {
        for (std::size_t i = 0; i < SamplesPerBlock; ++i)
            samples[i] = ReadSample(in + 2 * i);
    }
}

void StoreSamples(const BlockSamples& samples, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, samples.data(), BlockBytes);
    } else {
        for (std::size_t i = 0; i < SamplesPerBlock; ++i)
            WriteSample(out + 2 * i, samples[i]);
    }
}

// Whether every product of a 16-bit sample and the factor is exact in
// double precision: the sample has at most 16 significant bits, so a factor
// of at most 37 does. Its products are then the extended ones, and a half
// stays a half (50 %, 150 %).
bool ProductsExact(double factor) {
    int exponent = 0;
    const auto significand =
        static_cast<std::uint64_t>(std::ldexp(std::abs(std::frexp(factor, &exponent)), 53));
    return significand == 0 || std::countr_zero(significand) >= 53 - 37;
}

// Scales every sample of a Block, sample i by factorOf(i / 2) (the frame's
// factor), in double precision; then, unless the products are exact, takes
// the marked samples again in extended precision.
template <typename FactorOf>
void ScaleFrames(const std::uint8_t* in, std::uint8_t* out, bool productsExact, FactorOf factorOf) {
    BlockSamples source, target;
    LoadSamples(in, source);
    int marked = 0;
    for (std::size_t i = 0; i < SamplesPerBlock; ++i) {
        bool nearHalf = false;
        target[i] = static_cast<std::int16_t>(
            RoundedProduct(static_cast<double>(source[i]), factorOf(i / 2), nearHalf));
        marked |= nearHalf ? 1 : 0;
    }
    if (marked != 0 && !productsExact) {
        for (std::size_t i = 0; i < SamplesPerBlock; ++i) {
            bool nearHalf = false;
            RoundedProduct(static_cast<double>(source[i]), factorOf(i / 2), nearHalf);
            if (nearHalf)
                target[i] = ScaleSampleExtended(source[i], factorOf(i / 2));
        }
    }
    StoreSamples(target, out);
}

// The binade [2^k, 2^(k+1)) of a positive normal double, and its spacing.
struct Binade {
    double low;
    double ulp;
};

Binade BinadeOf(double value) {
    const int exponent = std::ilogb(value);
    return {std::ldexp(1.0, exponent), std::ldexp(1.0, exponent - 52)};
}

// How many more steps of `delta` from `gain` stay strictly inside the
// binade, where every sum is rounded on the binade's own spacing. All three
// values are whole multiples of that spacing below 2^53 of it, so the count
// is taken on those whole numbers, exactly.
std::uint64_t StepsInside(double gain, double delta, const Binade& binade) {
    const auto units = [&](double value) {
        return static_cast<std::int64_t>(std::ldexp(value, -std::ilogb(binade.ulp)));
    };
    const std::int64_t at = units(gain);
    const std::int64_t step = units(delta);
    const std::int64_t edge = delta > 0 ? units(2 * binade.low) - 1 : units(binade.low) + 1;
    return static_cast<std::uint64_t>(std::max<std::int64_t>((edge - at) / step, 0));
}

} // namespace

// gain += step, one frame after another, rounds every sum to the spacing of
// the binade it lands in. While the gain stays inside one binade [2^k,
// 2^(k+1)) with spacing u, and step is no exact tie between two multiples of
// u, each sum adds the same multiple of u, delta, exactly: the gains are
// gain + j x delta, each exact, computed without waiting on the one before.
// The step that leaves a binade, a tie, and gains below the step (the start
// of a fade in, the end of a fade out) are taken one at a time as the plain
// sum.
void StepFadeGains(double& gain, double step, double* gains, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const double magnitude = std::abs(step);
        if (!(gain >= magnitude) || !std::isnormal(gain)) {
            gain += step;
            gains[done++] = gain;
            continue;
        }
        const Binade binade = BinadeOf(gain);
        const double next = gain + step;
        const double delta = next - gain;
        const bool inside = next > binade.low && next < 2 * binade.low;
        const bool tie = std::abs(step - delta) == binade.ulp / 2;
        if (!inside || tie || magnitude < binade.ulp) {
            gain = next;
            gains[done++] = gain;
            continue;
        }
        const std::uint64_t steps =
            std::min<std::uint64_t>(StepsInside(gain, delta, binade), count - done);
        const double from = gain;
        double* run = gains + done;
        for (std::uint64_t j = 0; j < steps; ++j)
            run[j] = from + static_cast<double>(j + 1) * delta;
        done += steps;
        gain = gains[done - 1];
    }
}

void AmplifyBlock(const std::uint8_t* in, std::uint8_t* out, double AmpFactor) {
    ScaleFrames(in, out, ProductsExact(AmpFactor), [AmpFactor](std::size_t) { return AmpFactor; });
}

void NormalizeBlock(const std::uint8_t* in, std::uint8_t* out, float factor) {
    const double exact = factor;
    // A single-precision factor has 24 significant bits: its products are exact.
    ScaleFrames(in, out, true, [exact](std::size_t) { return exact; });
}

void FadeInBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp) {
    std::array<double, FramesPerBlock> gains;
    StepFadeGains(ramp.FadeGain, ramp.FadeStep, gains.data(), gains.size());
    ScaleFrames(in, out, false, [&gains](std::size_t frame) { return gains[frame]; });
}

void FadeOutBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp) {
    std::array<double, FramesPerBlock> gains;
    StepFadeGains(ramp.FadeGain, -ramp.FadeStep, gains.data(), gains.size());
    ScaleFrames(in, out, false, [&gains](std::size_t frame) { return gains[frame]; });
}

void SilenceBlock(std::uint8_t* out) {
    std::memset(out, 0, BlockBytes);
}

} // namespace tovrik
