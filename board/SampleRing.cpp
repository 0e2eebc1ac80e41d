// The lock-free sample ring between the decoding thread and the audio callback.
#include "board/SampleRing.h"

#include <algorithm>

namespace tovrik {

std::size_t SampleRing::readable() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
}

std::size_t SampleRing::writable() const {
    return capacity() -
           (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

bool SampleRing::write(std::span<const std::int16_t> samples) {
    if (samples.size() > writable())
        return false;
    const std::size_t written = written_.load(std::memory_order_relaxed);
    const std::size_t start = written % capacity();
    const std::size_t firstPart = std::min(samples.size(), capacity() - start);
    std::copy_n(samples.begin(), firstPart, samples_.begin() + static_cast<std::ptrdiff_t>(start));
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(firstPart), samples.end(),
              samples_.begin());
    written_.store(written + samples.size(), std::memory_order_release);
    return true;
}

std::size_t SampleRing::read(std::span<std::int16_t> out) {
    const std::size_t count = std::min(out.size(), readable());
    const std::size_t done = read_.load(std::memory_order_relaxed);
    const std::size_t start = done % capacity();
    const std::size_t firstPart = std::min(count, capacity() - start);
    const auto from = samples_.begin() + static_cast<std::ptrdiff_t>(start);
    std::copy_n(from, firstPart, out.begin());
    std::copy_n(samples_.begin(), count - firstPart,
                out.begin() + static_cast<std::ptrdiff_t>(firstPart));
    read_.store(done + count, std::memory_order_release);
    return count;
}

bool SampleRing::exhausted() const {
    // The flag first: a writer sets it only after its last write, so a ring
    // seen empty after it is empty for good.
    return finished_.load(std::memory_order_acquire) && readable() == 0;
}

} // namespace tovrik
