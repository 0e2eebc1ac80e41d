// What the desktop's sound server (PulseAudio, or PipeWire through its Pulse
// server) says about the default capture device.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tovrik {

// The description of the sound server's default source, e.g. "Built-in
// Audio Analog Stereo"; nothing when no server answers within `timeout`.
// Never starts a server.
std::optional<std::string> DefaultSourceDescription(std::chrono::milliseconds timeout);

// The name the recorder shows for the system's default capture device: the
// server's description cut to `characters` UTF-8 characters, or "default"
// (ALSA's name for it) when no server answered or it gave no description.
std::string CaptureDeviceName(const std::optional<std::string>& serverDescription,
                              std::size_t characters);

} // namespace tovrik
