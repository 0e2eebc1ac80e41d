// The lock-free queue of buffer headers between the program and a device's
// callback. Used by the PortAudio wave devices.
#pragma once

#include "recorder/platform/WaveIn.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace tovrik {

// The buffers queued on a wave device, filled (capture) or drained (playback)
// in the order they were added. One thread adds (the program), one thread
// fills or drains (the device's callback); they meet only through the atomic
// head and tail indices, so neither ever waits for the other and the callback
// never allocates.
class WaveHeaderQueue {
public:
    static constexpr std::size_t Capacity = 256;

    // Producer side. Clears the header's count and done flag and queues it;
    // false when the queue is full.
    bool push(WaveHeader& header);

    // Consumer side. Copies bytes into the front headers in order, publishing
    // each one's count; a header that becomes full is marked done and leaves
    // the queue. Returns the number of bytes that found no header.
    std::size_t fill(const char* bytes, std::size_t count);

    // Consumer side. Copies bytes out of the front headers in order into
    // bytes, publishing each one's count of bytes taken; a header taken whole
    // is marked done and leaves the queue. Returns the number of bytes at the
    // end of bytes that no header supplied (left untouched).
    std::size_t drain(char* bytes, std::size_t count);

    // Consumer side, only while nothing fills or drains: marks every queued
    // header done, keeping its count, and empties the queue.
    void handBackAll();

    bool empty() const;

private:
    std::array<WaveHeader*, Capacity> slots_{};
    std::atomic<std::size_t> head_{0}; // next header to fill or drain; advanced by the consumer
    std::atomic<std::size_t> tail_{0}; // next free slot; advanced by the producer
};

} // namespace tovrik
