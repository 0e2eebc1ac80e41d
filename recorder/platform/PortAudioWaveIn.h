// The real wave input over PortAudio. Created by the program entry.
#pragma once

#include "common/StreamLabel.h"
#include "recorder/platform/SoundServer.h"
#include "recorder/platform/WaveIn.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tovrik {

// The first utf8Characters characters of a UTF-8 text, never splitting one.
std::string cutUtf8(std::string_view text, std::size_t utf8Characters);

// Wave input through PortAudio. Device 0 is the system's default capture
// device only (ALSA's "default"), named as the sound server names its default
// source at each capabilities() call, open stream or not; when it cannot
// capture, opening fails rather than recording from another device.
//
// PortAudio reads the system's device list only when it initialises, and it
// cannot re-initialise while a stream is open. So while no stream is open the
// device list is re-read (terminate and initialise again) at most once per
// RefreshInterval, which keeps a 500 ms poll of deviceCount() cheap; while a
// stream is open, deviceCount() and capabilities() answer from what was read
// when it opened, and a lost device shows through the stream itself: once the
// started stream stops on its own, deviceCount() reports 0.
class PortAudioWaveIn : public WaveIn {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration RefreshInterval = std::chrono::seconds(2);

    // now is the clock that paces device-list refreshes.
    explicit PortAudioWaveIn(std::function<Clock::time_point()> now = [] { return Clock::now(); });
    // The stream is shown to the sound server with label.
    explicit PortAudioWaveIn(StreamLabel label);
    ~PortAudioWaveIn() override;
    PortAudioWaveIn(const PortAudioWaveIn&) = delete;
    PortAudioWaveIn& operator=(const PortAudioWaveIn&) = delete;

    unsigned deviceCount() override;
    WaveInCaps capabilities() override;
    MmResult open(const WaveFormat& format) override;
    std::string errorText(MmResult result) override;
    void prepare(WaveHeader& header) override;
    void add(WaveHeader& header) override;
    void start() override;
    void reset() override;
    void unprepare(WaveHeader& header) override;
    void close() override;
    InputLoss lostInput() const override;
    bool aheadOfClock() const override;

    // Frames that arrived while no buffer was queued, since the last open.
    std::uint64_t droppedFrames() const;
    // Seconds of input the open device buffers before it overruns, as the
    // host set it up; 0 while closed.
    double bufferSeconds() const;

private:
    struct DeviceSnapshot {
        unsigned inputCount = 0;
        // PortAudio's index of the system's default capture device, or
        // paNoDevice when it cannot capture.
        int defaultInput = -1;
        WaveInCaps caps;
        // ALSA's "default": the sound server's default source names it.
        bool namedByServer = false;
    };

    void refreshIfDue();
    void initialise();
    void terminate();
    DeviceSnapshot readDevices() const;
    bool streamFailed() const;
    void stopStream();

    // All that the stream's callback thread touches; defined with the callback.
    struct Capture;

    std::function<Clock::time_point()> now_;
    std::optional<StreamLabel> label_;
    Clock::time_point lastRefresh_;
    int initialiseResult_ = 0;
    DeviceSnapshot devices_;
    void* stream_ = nullptr;
    bool running_ = false;
    std::unique_ptr<Capture> capture_;
    DefaultSourceWatch serverSource_;
};

} // namespace tovrik
