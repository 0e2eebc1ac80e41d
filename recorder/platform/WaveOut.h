// The wave-output interface. Implemented by PortAudioWaveOut and the tests'
// SimulatedWaveOut; used by playback and the windows that hold its volume.
#pragma once

#include "recorder/platform/WaveDevice.h"

#include <cstdint>
#include <string>

namespace tovrik {

// Device volume: the low 16 bits are the left channel, the high 16 bits the
// right channel, each 0 (silent) to 65535 (full).
inline constexpr std::uint32_t FullVolume = 0xFFFFFFFFu;

// The system's wave-output device 0, polled through queued buffer headers.
// Nothing calls back: the program watches each header's done flag.
class WaveOut {
public:
    virtual ~WaveOut() = default;

    virtual MmResult open(const WaveFormat& format) = 0;
    virtual std::string errorText(MmResult result) = 0;
    virtual void prepare(WaveHeader& header) = 0;
    // Queues a prepared buffer. Queued buffers play in the order they were
    // written, without a gap, and each is marked done once played whole.
    virtual void write(WaveHeader& header) = 0;
    // Silences the device at once and hands back every queued header marked
    // done. The device stays open, ready for new writes.
    virtual void reset() = 0;
    virtual void unprepare(WaveHeader& header) = 0;
    virtual void close() = 0;
    // The volume applied as a gain to everything played; kept across open
    // and close.
    virtual std::uint32_t volume() = 0;
    virtual void setVolume(std::uint32_t volume) = 0;
};

} // namespace tovrik
