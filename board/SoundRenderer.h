// The output path of one playing sound: samples from the ring at the
// volume's gain, shared lock-free with the audio thread. Used by
// PortAudioMediaPlayer.
#pragma once

#include "board/SampleRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovrik {

// Writes in = out x gain, rounded to the nearest sample value.
void ApplyGain(std::span<const std::int16_t> in, std::span<std::int16_t> out, float gain);

// The output path of one playing sound. The audio thread calls render();
// any thread may change the gain meanwhile. Position and gain are atomics and
// the ring is lock-free, so neither side ever waits for the other.
class SoundRenderer {
public:
    // What one render() gave: the samples of the sound at the front of the
    // block (silence follows them), and whether the sound goes on.
    struct Block {
        std::size_t Samples = 0;
        bool More = false;
    };

    SoundRenderer(SampleRing& ring, int channels);

    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    // Frames of the sound handed to the output so far.
    std::size_t positionFrames() const { return position_.load(std::memory_order_acquire); }

    // Fills out (whole frames) with the next frames from the ring at the
    // current gain, and silence where the ring has none: past the end, or
    // when the decoding falls behind. The sound goes on until the ring is
    // exhausted.
    Block render(std::span<std::int16_t> out);

private:
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<std::size_t>::is_always_lock_free);

    SampleRing& ring_;
    std::size_t channels_;
    std::atomic<std::size_t> position_{0};
    std::atomic<float> gain_{1.0F};
};

} // namespace tovrik
