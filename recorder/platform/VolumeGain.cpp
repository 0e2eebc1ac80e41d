/*
 * Scales interleaved 16-bit stereo frames in place by a packed two-channel device volume, one
 * sample at a time.
 */
#include "recorder/platform/VolumeGain.h"

#include "recorder/platform/WaveOut.h"

#include <cstring>

namespace tovrik {

void applyVolume(char* frames, std::size_t frameCount, std::uint32_t volume) {
    if (volume == FullVolume)
        return;
    const auto left = static_cast<std::uint16_t>(volume & 0xFFFF);
    const auto right = static_cast<std::uint16_t>(volume >> 16);
    for (std::size_t i = 0; i < frameCount; ++i, frames += 4) {
        std::int16_t samples[2];
        // Copied through memcpy because the byte buffer may not be aligned for int16_t; each frame
        // is 4 bytes, left sample then right.
        std::memcpy(samples, frames, sizeof samples);
        samples[0] = scaleSample(samples[0], left);
        samples[1] = scaleSample(samples[1], right);
        std::memcpy(frames, samples, sizeof samples);
    }
}

} // namespace tovrik
