// The output path of one playing sound: position and gain shared lock-free with
// the audio thread. Used by PortAudioMediaPlayer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovrik {

// Writes in = out x gain, rounded to the nearest sample value.
void ApplyGain(std::span<const std::int16_t> in, std::span<std::int16_t> out, float gain);

// The output path of one playing sound. The audio thread calls render();
// any thread may change the gain meanwhile. Position and gain are atomics,
// so neither side ever waits for the other.
class SoundRenderer {
public:
    SoundRenderer(std::span<const std::int16_t> samples, int channels);

    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    std::size_t positionFrames() const { return position_.load(std::memory_order_acquire); }
    std::size_t lengthFrames() const { return samples_.size() / channels_; }

    // Fills out (whole frames) with the next frames at the current gain and
    // silence past the end. True while frames remain after this block.
    bool render(std::span<std::int16_t> out);

private:
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<std::size_t>::is_always_lock_free);

    std::span<const std::int16_t> samples_;
    std::size_t channels_;
    std::atomic<std::size_t> position_{0};
    std::atomic<float> gain_{1.0F};
};

} // namespace tovrik
