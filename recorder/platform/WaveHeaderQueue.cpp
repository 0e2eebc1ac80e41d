/*
 * Moves audio bytes between the program's queued buffer headers and a device callback without
 * locks: push adds at the tail, fill or drain consumes from the head, and handBackAll releases
 * whatever is left. Head and tail only grow; their difference is the number of queued headers, and
 * each index modulo Capacity picks its slot.
 */
#include "recorder/platform/WaveHeaderQueue.h"

#include <algorithm>
#include <cstring>

namespace tovrik {

bool WaveHeaderQueue::push(WaveHeader& header) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    // Full when tail is Capacity ahead of head; the indices never wrap back, so the subtraction
    // gives the count directly.
    if (tail - head_.load(std::memory_order_acquire) == Capacity)
        return false;
    header.bytesRecorded.store(0, std::memory_order_relaxed);
    header.done.store(false, std::memory_order_relaxed);
    slots_[tail % Capacity] = &header;
    // The release store publishes the slot and the cleared count and flag together, before the
    // consumer can see the header.
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

std::size_t WaveHeaderQueue::fill(const char* bytes, std::size_t count) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    while (count > 0 && head != tail) {
        WaveHeader& header = *slots_[head % Capacity];
        const std::uint32_t recorded = header.bytesRecorded.load(std::memory_order_relaxed);
        // The min keeps room at zero if the count ever exceeds the length; a zero-length header
        // thus counts as full and leaves the queue at once.
        const std::size_t room = header.bufferLength - std::min(recorded, header.bufferLength);
        const std::size_t taken = std::min(room, count);
        if (taken > 0)
            std::memcpy(header.data + recorded, bytes, taken);
        bytes += taken;
        count -= taken;
        header.bytesRecorded.store(static_cast<std::uint32_t>(recorded + taken),
                                   std::memory_order_release);
        // For example, a 100-byte header holding 60 bytes is offered 70: 40 go in, the header is
        // done, and the other 30 go to the next header.
        if (taken == room) {
            header.done.store(true, std::memory_order_release);
            ++head;
            head_.store(head, std::memory_order_release);
        }
    }
    return count;
}

std::size_t WaveHeaderQueue::drain(char* bytes, std::size_t count) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    while (count > 0 && head != tail) {
        WaveHeader& header = *slots_[head % Capacity];
        const std::uint32_t taken = header.bytesRecorded.load(std::memory_order_relaxed);
        const std::size_t left = header.bufferLength - std::min(taken, header.bufferLength);
        const std::size_t now = std::min(left, count);
        if (now > 0)
            std::memcpy(bytes, header.data + taken, now);
        bytes += now;
        count -= now;
        header.bytesRecorded.store(static_cast<std::uint32_t>(taken + now),
                                   std::memory_order_release);
        // Same rule as fill: a header leaves only once every one of its bytes has been taken.
        if (now == left) {
            header.done.store(true, std::memory_order_release);
            ++head;
            head_.store(head, std::memory_order_release);
        }
    }
    return count;
}

void WaveHeaderQueue::handBackAll() {
    std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    for (; head != tail; ++head)
        slots_[head % Capacity]->done.store(true, std::memory_order_release);
    head_.store(head, std::memory_order_release);
}

bool WaveHeaderQueue::empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

} // namespace tovrik
