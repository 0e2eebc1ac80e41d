#include "recorder/editor/BlockEffects.h"

#include "recorder/core/Samples.h"
#include "recorder/core/global.h"

#include <cstring>
#include <limits>

namespace tovrik {
namespace {

constexpr long double LowestSample = -32768.0L;
constexpr long double HighestSample = 32767.0L;

// 1.5 x 2^(p - 1), p the significand bits of long double. Added to a value
// of magnitude below 2^(p - 2) it gives a sum where long doubles lie one
// apart, so the addition itself rounds the value to a whole number (to
// nearest, ties to even) and subtracting the shift again is exact. Two
// additions in place of a call to lrintl for every sample.
constexpr long double RoundingShift = [] {
    long double shift = 1.5L;
    for (int bit = 1; bit < std::numeric_limits<long double>::digits; ++bit)
        shift *= 2;
    return shift;
}();

// The product in extended precision, saturated and then rounded: the bounds
// are whole numbers, so saturating first gives the same sample as rounding
// first and keeps the value small enough for RoundingShift.
inline std::int16_t ScaleSample(std::int16_t sample, long double factor) {
    long double product = sample * factor;
    if (product > HighestSample)
        product = HighestSample;
    else if (product < LowestSample)
        product = LowestSample;
    const long double rounded = (product + RoundingShift) - RoundingShift;
    // Through double, which holds the whole number exactly: its conversion
    // to an integer is one instruction, that of long double is not.
    return static_cast<std::int16_t>(static_cast<double>(rounded));
}

// Scales every frame of a Block by the factor nextFactor() gives for it.
// A template rather than a function pointer so that the factor's
// computation is inlined into the loop.
template <typename NextFactor>
void ScaleFrames(const std::uint8_t* in, std::uint8_t* out, NextFactor nextFactor) {
    for (std::uint32_t frame = 0; frame < FramesPerBlock; ++frame) {
        const long double factor = nextFactor();
        const std::uint8_t* source = in + 4 * frame;
        std::uint8_t* target = out + 4 * frame;
        WriteSample(target, ScaleSample(ReadSample(source), factor));
        WriteSample(target + 2, ScaleSample(ReadSample(source + 2), factor));
    }
}

} // namespace

void AmplifyBlock(const std::uint8_t* in, std::uint8_t* out, double AmpFactor) {
    const long double factor = AmpFactor;
    ScaleFrames(in, out, [factor] { return factor; });
}

void NormalizeBlock(const std::uint8_t* in, std::uint8_t* out, float factor) {
    const long double extended = factor;
    ScaleFrames(in, out, [extended] { return extended; });
}

void FadeInBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp) {
    double gain = ramp.FadeGain;
    const double step = ramp.FadeStep;
    ScaleFrames(in, out, [&gain, step] {
        gain += step;
        return static_cast<long double>(gain);
    });
    ramp.FadeGain = gain;
}

void FadeOutBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp) {
    double gain = ramp.FadeGain;
    const double step = ramp.FadeStep;
    ScaleFrames(in, out, [&gain, step] {
        gain -= step;
        return static_cast<long double>(gain);
    });
    ramp.FadeGain = gain;
}

void SilenceBlock(std::uint8_t* out) {
    std::memset(out, 0, BlockBytes);
}

} // namespace tovrik
