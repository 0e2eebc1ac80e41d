// The sample arithmetic of the effects, one Block at a time. Used by the
// effects of unit Processing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovrik {

// The sample arithmetic of the effects, one Block (BlockBytes bytes of
// interleaved little-endian 16-bit stereo frames) at a time from `in` to
// `out`. Every sample is multiplied by the frame's factor with the product
// kept in extended precision, rounded to the nearest integer with ties to
// even, and saturated at -32768 and 32767. Left and right of a frame share
// the factor. The work is done in double precision, vectorised, and gives
// those samples exactly.

void AmplifyBlock(const std::uint8_t* in, std::uint8_t* out, double AmpFactor);
void NormalizeBlock(const std::uint8_t* in, std::uint8_t* out, float factor);

// A linear ramp over a whole selection: FadeGain changes by FadeStep before
// each frame and is that frame's factor. It carries over from Block to Block.
struct FadeRamp {
    double FadeStep = 0.0;
    double FadeGain = 0.0;
};
void FadeInBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp);
void FadeOutBlock(const std::uint8_t* in, std::uint8_t* out, FadeRamp& ramp);

// The next `count` gains of a ramp, gains[i] the gain after i + 1 steps,
// exactly as `gain += step` one frame after another gives them, and the
// gain left after the last.
void StepFadeGains(double& gain, double step, double* gains, std::size_t count);

// A Block of silence.
void SilenceBlock(std::uint8_t* out);

} // namespace tovrik
