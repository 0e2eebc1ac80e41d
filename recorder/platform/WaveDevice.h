// What both wave devices share: result codes, the wave format and the buffer
// header. Used by WaveIn, WaveOut and their implementations.
#pragma once

#include <atomic>
#include <cstdint>

namespace tovrik {

// Result of a wave device call: 0 is success, any other value has a text.
using MmResult = std::uint32_t;
inline constexpr MmResult MmNoError = 0;

// Format bit of the capabilities: 44.1 kHz, stereo, 16-bit is supported.
inline constexpr std::uint32_t WaveFormat4S16 = 0x800;

struct WaveFormat {
    std::uint16_t formatTag = 1; // PCM
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSecond = 44100;
    std::uint32_t averageBytesPerSecond = 176400;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;
    bool operator==(const WaveFormat&) const = default;
};

// One buffer handed to a wave device. An input device fills data, an output
// device plays it; the device thread publishes progress through
// bytesRecorded (bytes filled or played) and done. The program reads them on
// its own thread and touches nothing else while the header is queued.
struct WaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::atomic<std::uint32_t> bytesRecorded{0};
    std::uint32_t user = 0;
    std::atomic<bool> done{false};
    bool prepared = false;
};

} // namespace tovrik
