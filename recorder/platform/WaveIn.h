#pragma once

#include <atomic>
#include <cstdint>
#include <string>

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
};

struct WaveInCaps {
    std::string productName; // at most 31 characters
    std::uint32_t formats = 0;
};

// One buffer handed to a wave device. The device thread fills data and
// publishes progress through bytesRecorded and done; the program reads them
// on its own thread and touches nothing else while the header is queued.
struct WaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::atomic<std::uint32_t> bytesRecorded{0};
    std::uint32_t user = 0;
    std::atomic<bool> done{false};
    bool prepared = false;
};

// The system's wave-input device 0, polled through queued buffer headers.
class WaveIn {
public:
    virtual ~WaveIn() = default;

    // Number of input devices the system reports now. While a stream is open
    // it reports 0 once that stream has lost its device.
    virtual unsigned deviceCount() = 0;
    virtual WaveInCaps capabilities() = 0;
    virtual MmResult open(const WaveFormat& format) = 0;
    virtual std::string errorText(MmResult result) = 0;
    virtual void prepare(WaveHeader& header) = 0;
    // Queues a buffer; queued buffers are filled in the order they were added.
    virtual void add(WaveHeader& header) = 0;
    virtual void start() = 0;
    // Stops capturing and hands back every queued header; a partly filled one
    // keeps its partial count.
    virtual void reset() = 0;
    virtual void unprepare(WaveHeader& header) = 0;
    virtual void close() = 0;
};

} // namespace tovrik
