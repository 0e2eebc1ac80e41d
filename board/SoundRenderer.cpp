#include "board/SoundRenderer.h"

#include <algorithm>
#include <cmath>

namespace tovrik {

void ApplyGain(std::span<const std::int16_t> in, std::span<std::int16_t> out, float gain) {
    std::transform(in.begin(), in.end(), out.begin(), [gain](std::int16_t sample) {
        const long scaled = std::lround(static_cast<float>(sample) * gain);
        return static_cast<std::int16_t>(std::clamp(scaled, -32768L, 32767L));
    });
}

SoundRenderer::SoundRenderer(std::span<const std::int16_t> samples, int channels)
    : samples_(samples), channels_(static_cast<std::size_t>(std::max(channels, 1))) {}

bool SoundRenderer::render(std::span<std::int16_t> out) {
    const std::size_t start = positionFrames() * channels_;
    const std::size_t count = std::min(out.size(), samples_.size() - start);
    ApplyGain(samples_.subspan(start, count), out.first(count), gain());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(count), out.end(), std::int16_t{0});
    const std::size_t end = start + count;
    position_.store(end / channels_, std::memory_order_release);
    return end < samples_.size();
}

} // namespace tovrik
