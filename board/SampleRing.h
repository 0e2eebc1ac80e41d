// A fixed ring of samples between one writing thread and one reading thread.
// Used by StreamingSound and SoundRenderer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovrik {

// Carries samples from one writer (the decoding thread) to one reader (the
// audio callback) through a buffer allocated once. Neither side locks or
// waits: each advances its own running total and reads the other's, with
// release and acquire ordering so that the samples are seen before the total.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) : samples_(capacity) {}

    std::size_t capacity() const { return samples_.size(); }
    // Samples waiting for the reader.
    std::size_t readable() const;
    // Room for the writer.
    std::size_t writable() const;
    // Every sample written so far.
    std::size_t writtenTotal() const { return written_.load(std::memory_order_acquire); }

    // Writer: appends all of samples if they fit, else nothing.
    bool write(std::span<const std::int16_t> samples);
    // Writer: no more samples will come.
    void finishWriting() { finished_.store(true, std::memory_order_release); }

    // Reader: takes up to out.size() samples into out and returns their count.
    std::size_t read(std::span<std::int16_t> out);
    // Reader: the writer has finished and every sample has been read.
    bool exhausted() const;

private:
    static_assert(std::atomic<std::size_t>::is_always_lock_free);

    std::vector<std::int16_t> samples_;
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
    std::atomic<bool> finished_{false};
};

} // namespace tovrik
