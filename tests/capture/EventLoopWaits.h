// Waits on Qt's event loop in real time, for the recorder window's runs on
// real sound devices: its timers tick only while the loop runs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QTimer;

namespace tovrik::test {

// Runs Qt's event loop for the given time.
void RunEventLoop(std::chrono::milliseconds time);

// Runs Qt's event loop until done() holds after a tick of timer, at most for
// limit; tells whether it holds.
bool RunEventLoopUntil(QTimer* timer, const std::function<bool()>& done,
                       std::chrono::milliseconds limit);

// The messages a window showed, each quoted, for a failure's message.
std::string Joined(const std::vector<std::string>& texts);

} // namespace tovrik::test
