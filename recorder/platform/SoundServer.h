// What the desktop's sound server (PulseAudio, or PipeWire through its Pulse
// server) says about the default capture device. Used by the PortAudio wave
// input.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tovrik {

// Follows the description of the sound server's default source, e.g.
// "Built-in Audio Analog Stereo", through the server's change events, on the
// caller's thread: libpulse's main loop runs only inside description().
// Never starts a server; one that goes away is looked for again, so one that
// comes back is followed again.
class DefaultSourceWatch {
public:
    using Clock = std::chrono::steady_clock;

    // answerTimeout bounds each wait for the server; reconnectInterval is the
    // least time between two attempts to reach a server that did not answer.
    DefaultSourceWatch(std::chrono::milliseconds answerTimeout,
                       std::chrono::milliseconds reconnectInterval);
    ~DefaultSourceWatch();
    DefaultSourceWatch(const DefaultSourceWatch&) = delete;
    DefaultSourceWatch& operator=(const DefaultSourceWatch&) = delete;

    // Takes in the changes the server announced since the last call (the
    // default source changed, or the shown one was renamed or removed) and
    // returns the description as it is now; nothing while no server answers.
    std::optional<std::string> description();

private:
    struct Connection;

    void connect();

    std::chrono::milliseconds answerTimeout_;
    std::chrono::milliseconds reconnectInterval_;
    std::optional<Clock::time_point> lastAttempt_;
    std::unique_ptr<Connection> connection_;
};

// The name the recorder shows for the system's default capture device: the
// server's description cut to `characters` UTF-8 characters, or "default"
// (ALSA's name for it) when no server answered or it gave no description.
std::string CaptureDeviceName(const std::optional<std::string>& serverDescription,
                              std::size_t characters);

} // namespace tovrik
