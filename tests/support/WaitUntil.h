// A bounded wait for a real device's thread, for the tests on real devices.
#pragma once

#include <chrono>
#include <thread>

namespace tovrik::test {

// A real device runs on its own thread in real time; a short bounded wait is
// the only way to see it work. False when the condition did not come true
// within 3 seconds.
template <typename Condition> bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace tovrik::test
