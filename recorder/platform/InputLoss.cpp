// Counting lost input against the frames a clock says are due.
#include "recorder/platform/InputLoss.h"

#include <algorithm>
#include <cmath>

namespace tovrik {

InputLossCounter::InputLossCounter(double framesPerSecond) : rate_(framesPerSecond) {}

void InputLossCounter::reset() {
    started_ = false;
    delivered_ = 0;
    kept_ = 0;
    baseline_ = 0;
    pending_ = false;
    lastPlaceAt_ = 0;
    lostFrames_.store(0, std::memory_order_relaxed);
    places_.store(0, std::memory_order_relaxed);
    firstAt_.store(0, std::memory_order_relaxed);
    ahead_.store(false, std::memory_order_relaxed);
}

void InputLossCounter::deliver(double now, std::uint64_t frames, std::uint64_t unqueued,
                               bool overflow) {
    const std::uint64_t keptBefore = kept_;
    if (!started_) {
        // The clock starts with the first frames, whenever the device began.
        started_ = true;
        // Dates the clock back by the first delivery's length, so the lag starts at zero: now 10.0
        // s with 2205 frames at 44100 gives start 9.95 s and lag 0.
        start_ = now - static_cast<double>(frames) / rate_;
        lastTime_ = now;
    }
    delivered_ += static_cast<double>(frames);
    // Only frames that found a buffer count as kept; the min keeps the subtraction from wrapping
    // when unqueued exceeds frames.
    kept_ += frames - std::min(unqueued, frames);

    const double lag = (now - start_) * rate_ - delivered_;
    // A negative lag means frames ran ahead of the clock; after 100 s at 44100 the allowance is (1
    // + 100 × 0.002) × 44100 = 52920 frames.
    if (-lag > (AheadSeconds + (now - start_) * DriftAllowance) * rate_)
        ahead_.store(true, std::memory_order_relaxed);
    const double threshold = ThresholdSeconds * rate_;
    if (pending_) {
        // A late wake-up catches up before ConfirmSeconds, so the lowest lag falls back near the
        // baseline and nothing is recorded.
        pendingLowest_ = std::min(pendingLowest_, lag);
        if (now - pendingSince_ >= ConfirmSeconds)
            confirmPending();
    } else if (lag - baseline_ > threshold) {
        pending_ = true;
        pendingSince_ = now;
        pendingLowest_ = lag;
        pendingAt_ = keptBefore;
    } else {
        // The baseline follows a falling lag at once but rises only by the drift, e.g. 0.5 s
        // between deliveries allows 44.1 frames.
        baseline_ = std::min(lag, baseline_ + (now - lastTime_) * rate_ * DriftAllowance);
    }
    lastTime_ = now;

    // A host overrun adds a place but no frames, as its size is unknown.
    if (overflow)
        record(0, keptBefore);
    if (unqueued > 0)
        record(static_cast<double>(std::min(unqueued, frames)), kept_);
}

void InputLossCounter::finish() {
    if (pending_)
        confirmPending();
}

void InputLossCounter::confirmPending() {
    pending_ = false;
    const double gap = pendingLowest_ - baseline_;
    if (gap > ThresholdSeconds * rate_)
        record(gap, pendingAt_);
    // The baseline moves to the lowest lag whether or not a loss was recorded, so later growth is
    // measured from there.
    baseline_ = pendingLowest_;
}

void InputLossCounter::record(double frames, std::uint64_t at) {
    const std::uint32_t places = places_.load(std::memory_order_relaxed);
    const auto near = static_cast<std::uint64_t>(PlaceSeconds * rate_);
    if (places == 0) {
        firstAt_.store(at, std::memory_order_relaxed);
        places_.store(1, std::memory_order_relaxed);
    } else {
        // At 44100 frames per second, losses within 22050 kept frames of the last one are the same
        // place.
        if (at > lastPlaceAt_ + near || at + near < lastPlaceAt_)
            places_.store(places + 1, std::memory_order_relaxed);
        // A loss is confirmed a while after it began: it may lie before one
        // counted meanwhile.
        if (at < firstAt_.load(std::memory_order_relaxed))
            firstAt_.store(at, std::memory_order_relaxed);
    }
    lastPlaceAt_ = at;
    // The clock-based gap is fractional and is rounded to whole frames.
    lostFrames_.fetch_add(static_cast<std::uint64_t>(std::llround(frames)),
                          std::memory_order_relaxed);
}

InputLoss InputLossCounter::loss() const {
    return {lostFrames_.load(std::memory_order_relaxed), places_.load(std::memory_order_relaxed),
            firstAt_.load(std::memory_order_relaxed)};
}

} // namespace tovrik
