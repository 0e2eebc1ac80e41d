// The wave-input interface. Implemented by PortAudioWaveIn and the tests'
// SimulatedWaveIn; used by the capture engine and the recorder window.
#pragma once

#include "recorder/platform/InputLoss.h"
#include "recorder/platform/WaveDevice.h"

#include <cstdint>
#include <string>

namespace tovrik {

struct WaveInCaps {
    std::string productName; // at most 31 characters
    std::uint32_t formats = 0;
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
    // The input lost since the last open: frames that arrived with no buffer
    // queued, overruns, time in which nothing arrived. Complete once reset.
    virtual InputLoss lostInput() const = 0;
    // Since the last open the device has delivered more than the clock
    // allows (InputLossCounter::aheadOfClock): its input cannot be taken for
    // a recording of real time.
    virtual bool aheadOfClock() const = 0;
};

} // namespace tovrik
