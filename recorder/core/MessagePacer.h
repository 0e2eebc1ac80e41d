// When a long loop on the window thread lets the window's messages run: at
// its first look and then every 25 ms, by a clock that tests replace. Used by
// the WAV writer and the scan of a found recording.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace tovrik {

// Often enough that a progress window moves and Cancel answers within
// 100 ms; rarely enough that the messages cost nothing next to the work.
inline constexpr std::chrono::milliseconds MessageInterval{25};

using MessageClock = std::function<std::chrono::steady_clock::time_point()>;

class MessagePacer {
public:
    explicit MessagePacer(MessageClock clock = &std::chrono::steady_clock::now)
        : clock_(std::move(clock)), last_(clock_() - MessageInterval) {}

    // Looks at the clock once: true when MessageInterval has passed since the
    // last time it said true (or this is the first look).
    bool Due() {
        const auto now = clock_();
        if (now - last_ < MessageInterval)
            return false;
        last_ = now;
        return true;
    }

private:
    MessageClock clock_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace tovrik
