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

// The arithmetic of the effects is that of a product kept in extended
// precision (64 bits of significand), rounded to nearest with ties to even
// and saturated. It is done in double precision, which the compiler
// vectorises, and gives the same samples. With p the exact product, d its
// double and q its extended rounding: rounding is monotone and every
// half-integer h below 2^52 is a double, so when d is no half-integer, p lies
// strictly between the same two half-integers as d, and so does q (q = h
// would need p within half an extended spacing of h, which rounds to d = h):
// all three round to the same whole number. When d is a half-integer, q = d
// unless |p - d| is more than half the extended spacing at d, and q then
// lies on the side of p - d. That error of the product is exact in double:
// the factor is split into two halves of 26 bits (Veltkamp), whose products
// with a 16-bit sample are exact. Products beyond +-2^17 are held there:
// they saturate either way.
constexpr double RoundingShift = 0x1.8p52; // added and taken away: rounds to a whole number
constexpr double ProductBound = 0x1p17;
constexpr double VeltkampSplit = 0x1p27 + 1;
constexpr std::uint64_t ExponentBits = 0x7FF0000000000000;
// Half the extended spacing of a binade, from its lowest power of two.
constexpr double HalfExtendedSpacing = 0x1p-64;
constexpr double NoLimit = std::numeric_limits<double>::max();

// A factor and its two halves, whole = high + low exactly.
struct SplitFactor {
    double whole;
    double high;
    double low;
};

[[gnu::always_inline]] inline SplitFactor SplitOf(double factor) {
    const double scaled = VeltkampSplit * factor;
    const double high = scaled - (scaled - factor);
    return {factor, high, factor - high};
}

[[gnu::always_inline]] inline std::int32_t ScaledSample(std::int32_t sample, double whole,
                                                        double high, double low) {
    const double s = sample;
    const double product = s * whole;
    const double error = (s * high - product) + s * low; // p - d, exactly
    const double d = std::min(std::max(product, -ProductBound), ProductBound);
    const double rounded = (d + RoundingShift) - RoundingShift;
    const double binade = std::bit_cast<double>(std::bit_cast<std::uint64_t>(d) & ExponentBits);
    // Two selects on one condition each, so that the loop vectorises: off
    // a half-integer no error reaches the limit.
    const double limit = std::abs(d - rounded) == 0.5 ? binade * HalfExtendedSpacing : NoLimit;
    const double result = std::abs(error) > limit ? d + std::copysign(0.5, error) : rounded;
    return static_cast<std::int32_t>(std::min(std::max(result, -32768.0), 32767.0));
}

// The samples widened to 32 bits, for the vectorised conversions to and
// from double.
using BlockSamples = std::array<std::int32_t, SamplesPerBlock>;

[[gnu::always_inline]] inline void LoadSamples(const std::uint8_t* in, BlockSamples& samples) {
    std::array<std::int16_t, SamplesPerBlock> narrow;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(narrow.data(), in, BlockBytes);
    } else {
        for (std::size_t i = 0; i < SamplesPerBlock; ++i)
            narrow[i] = ReadSample(in + 2 * i);
    }
    for (std::size_t i = 0; i < SamplesPerBlock; ++i)
        samples[i] = narrow[i];
}

[[gnu::always_inline]] inline void StoreSamples(const BlockSamples& samples, std::uint8_t* out) {
    std::array<std::int16_t, SamplesPerBlock> narrow;
    for (std::size_t i = 0; i < SamplesPerBlock; ++i)
        narrow[i] = static_cast<std::int16_t>(samples[i]);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, narrow.data(), BlockBytes);
    } else {
        for (std::size_t i = 0; i < SamplesPerBlock; ++i)
            WriteSample(out + 2 * i, narrow[i]);
    }
}

// The loops over a Block are built twice: for processors with AVX2 (four
// doubles a step) and for any x86-64 (two); the loader picks one. The
// helpers are inlined into both, so that they are built for each.
#if defined(__x86_64__) && defined(__GNUC__)
#define TOVRIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TOVRIK_VECTOR_CLONES
#endif

// Each product rounded to the whole number nearest its double, saturated:
// the sample unless the double product is a half-integer exactly. Returns
// whether any is.
[[gnu::always_inline]] inline std::int32_t NearestSample(std::int32_t sample, double factor,
                                                         std::int32_t& onHalf) {
    const double d = std::min(std::max(sample * factor, -ProductBound), ProductBound);
    const double rounded = (d + RoundingShift) - RoundingShift;
    // 1 for a half-integer, else 0: twice the distance to the nearest whole
    // number, cut to an integer (a flag of the loop's own width vectorises).
    onHalf = static_cast<std::int32_t>(std::abs(d - rounded) * 2.0);
    return static_cast<std::int32_t>(std::min(std::max(rounded, -32768.0), 32767.0));
}

// Every sample of a Block by its factor, factorOf(i) for sample i: first to
// the whole number nearest the double product, and only when some double
// product is a half-integer (rare but for factors such as 1.3) again with
// the product's error. Factors whose products are all exact keep a half a
// half and need no second pass.
template <typename FactorOf>
[[gnu::always_inline]] inline void ScaleSamples(const BlockSamples& source, BlockSamples& target,
                                                bool productsExact, FactorOf factorOf) {
    std::int32_t halves = 0;
    for (std::size_t i = 0; i < SamplesPerBlock; ++i) {
        std::int32_t onHalf = 0;
        target[i] = NearestSample(source[i], factorOf(i), onHalf);
        halves |= onHalf;
    }
    if (halves == 0 || productsExact)
        return;
    for (std::size_t i = 0; i < SamplesPerBlock; ++i) {
        const SplitFactor split = SplitOf(factorOf(i));
        target[i] = ScaledSample(source[i], split.whole, split.high, split.low);
    }
}

// Whether every product of a 16-bit sample and the factor is exact in
// double precision: the sample has at most 16 significant bits, so a factor
// of at most 37 does (every single-precision factor, 50 %, 150 %).
bool ProductsExact(double factor) {
    int exponent = 0;
    const auto significand =
        static_cast<std::uint64_t>(std::ldexp(std::abs(std::frexp(factor, &exponent)), 53));
    return significand == 0 || std::countr_zero(significand) >= 53 - 37;
}

// Every sample of a Block by one factor.
TOVRIK_VECTOR_CLONES void ScaleBlock(const std::uint8_t* in, std::uint8_t* out, double factor) {
    BlockSamples source, target;
    LoadSamples(in, source);
    ScaleSamples(source, target, ProductsExact(factor), [factor](std::size_t) { return factor; });
    StoreSamples(target, out);
}

// Every sample of a Block by its frame's gain: both samples of frame f by
// gains[f].
TOVRIK_VECTOR_CLONES void ScaleBlockByFrame(const std::uint8_t* in, std::uint8_t* out,
                                            const double* gains) {
    BlockSamples source, target;
    LoadSamples(in, source);
    ScaleSamples(source, target, false, [gains](std::size_t i) { return gains[i / 2]; });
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
    ScaleBlock(in, out, AmpFactor);
}

void NormalizeBlock(const std::uint8_t* in, std::uint8_t* out, float factor) {
    ScaleBlock(in, out, factor);
}

void FadeInBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp) {
    std::array<double, FramesPerBlock> gains;
    StepFadeGains(ramp.FadeGain, ramp.FadeStep, gains.data(), gains.size());
    ScaleBlockByFrame(in, out, gains.data());
}

void FadeOutBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp) {
    std::array<double, FramesPerBlock> gains;
    StepFadeGains(ramp.FadeGain, -ramp.FadeStep, gains.data(), gains.size());
    ScaleBlockByFrame(in, out, gains.data());
}

void SilenceBlock(std::uint8_t* out) {
    std::memset(out, 0, BlockBytes);
}

} // namespace tovrik
