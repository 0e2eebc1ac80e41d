// A real sound server for one test: PipeWire with WirePlumber and its Pulse
// server, started headless in a folder of its own, with capture sources that
// play a known signal. Used by the capture tests that run the recorder through
// it.
#pragma once

#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovrik::test {

// Starts pipewire, wireplumber and pipewire-pulse (and a D-Bus session bus
// for WirePlumber) with their own runtime, configuration and state folders,
// the graph clocked at 44100 Hz, and points this process at them until it
// goes: libpulse through PULSE_SERVER, ALSA through ALSA_CONFIG_PATH at a
// configuration whose default device is the server's, with the ALSA plugin
// unpacked from its package into the session's folder (the package is never
// installed: it would send every ALSA program on the machine to the server).
//
// A source is a pipe source of the Pulse server whose FIFO a thread of the
// session keeps full of frame (first + n) of the counting signal (left: the
// low 16 bits of the frame's number, right: the next 16), so that the
// server's own clock paces it.
// How ALSA's default device reaches the server: through pipewire-alsa's
// plugin, or through PulseAudio's plugin (libasound2-plugins) to the Pulse
// server, as on a desktop with PulseAudio.
enum class AlsaRoute { PipeWirePlugin, PulsePlugin };

class PipeWireSession {
public:
    // Why the session cannot run on this machine (a program or the route's
    // package missing), or nothing.
    static std::optional<std::string> Unavailable(AlsaRoute route = AlsaRoute::PipeWirePlugin);

    // Throws std::runtime_error when the server does not come up.
    explicit PipeWireSession(AlsaRoute route = AlsaRoute::PipeWirePlugin);
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // A capture source named name with the description, playing the counting
    // signal from frame first on.
    void addSource(const std::string& name, const std::string& description, std::uint32_t first);
    void setDefaultSource(const std::string& name);
    // The properties of the capture (or playback) streams that clients have
    // open, one map per stream, as the Pulse server lists them (`pactl list
    // source-outputs`, `sink-inputs`).
    std::vector<std::map<std::string, std::string>> captureStreams();
    std::vector<std::map<std::string, std::string>> playbackStreams();

    // The server dies as in a crash: every process of it is killed and its
    // sources go with it.
    void kill();
    // Starts the server again, without sources.
    void start();

private:
    struct Feeder;

    // Unpacks the route's plugin and writes the ALSA configuration; its path.
    std::filesystem::path writeAlsaConfig(AlsaRoute route);
    void stopFeeders();
    std::string pactl(const std::vector<std::string>& arguments);
    // Streams of a `pactl list` kind, each starting with a line "<heading> #".
    std::vector<std::map<std::string, std::string>> streams(const std::string& kind,
                                                            const std::string& heading);
    pid_t spawn(const std::vector<std::string>& arguments, const std::string& log);

    TempDir folder_;
    std::filesystem::path runtime_;
    std::vector<pid_t> processes_;
    std::vector<std::unique_ptr<Feeder>> feeders_;
    std::map<std::string, std::optional<std::string>> previousVariables_;
    int starts_ = 0;
};

} // namespace tovrik::test
