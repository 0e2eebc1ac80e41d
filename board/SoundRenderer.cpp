// Gain and silence padding for the samples the audio callback takes from the ring.
#include "board/SoundRenderer.h"

#include <algorithm>
#include <cmath>

namespace tovrik {

// Rounds, then clamps to the 16-bit range: a sample of 20000 at gain 2.0 gives 40000, which is
// clamped to 32767. in and out may be the same span, as render passes them, since each sample is
// read before it is written.
void ApplyGain(std::span<const std::int16_t> in, std::span<std::int16_t> out, float gain) {
    std::transform(in.begin(), in.end(), out.begin(), [gain](std::int16_t sample) {
        const long scaled = std::lround(static_cast<float>(sample) * gain);
        return static_cast<std::int16_t>(std::clamp(scaled, -32768L, 32767L));
    });
}

SoundRenderer::SoundRenderer(SampleRing& ring, int channels)
    : ring_(ring), channels_(static_cast<std::size_t>(std::max(channels, 1))) {}

// Position grows by whole frames, the samples read divided by channels. More stays true while the
// ring is unfinished or still holds samples, so an underrun plays silence and the sound goes on.
SoundRenderer::Block SoundRenderer::render(std::span<std::int16_t> out) {
    const std::size_t count = ring_.read(out);
    const auto sound = out.first(count);
    ApplyGain(sound, sound, gain());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(count), out.end(), std::int16_t{0});
    position_.fetch_add(count / channels_, std::memory_order_release);
    return {count, !ring_.exhausted()};
}

} // namespace tovrik
