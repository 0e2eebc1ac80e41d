#include "recorder/editor/BlockEffects.h"

#include "recorder/core/Samples.h"
#include "recorder/core/global.h"

#include <cmath>
#include <cstring>

namespace tovrik {
namespace {

constexpr long double LowestSample = -32768.0L;
constexpr long double HighestSample = 32767.0L;

// The product in extended precision, saturated and then rounded: the bounds
// are whole numbers, so saturating first gives the same sample as rounding
// first and keeps the rounding inside the range of a long. lrint rounds
// halves to even in the default rounding mode.
inline std::int16_t ScaleSample(std::int16_t sample, long double factor) {
    long double product = sample * factor;
    if (product > HighestSample)
        product = HighestSample;
    else if (product < LowestSample)
        product = LowestSample;
    return static_cast<std::int16_t>(std::lrint(product));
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
