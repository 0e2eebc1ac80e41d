// The output volume applied as a gain on 16-bit frames. Used by the PortAudio
// wave output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovrik {

// One sample at a channel volume of 0 (silent) to 65535 (full):
// sample x channelVolume / 65535, cut towards zero, so that full volume passes
// the sample unchanged and the gain never leaves the sample's range.
constexpr std::int16_t scaleSample(std::int16_t sample, std::uint16_t channelVolume) {
    return static_cast<std::int16_t>(std::int32_t{sample} * channelVolume / 65535);
}

// Applies a device volume (low 16 bits left, high 16 bits right) to
// interleaved 16-bit stereo frames in place.
void applyVolume(char* frames, std::size_t frameCount, std::uint32_t volume);

} // namespace tovrik
