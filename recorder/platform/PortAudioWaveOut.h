// The real wave output over PortAudio. Created by the program entry.
#pragma once

#include "common/StreamLabel.h"
#include "recorder/platform/WaveOut.h"

#include <memory>
#include <string>

namespace tovrik {

// Wave output through PortAudio. Device 0 is PortAudio's default output
// device. PortAudio is initialised only while a stream is open, so that the
// wave input can still re-read the system's device list while the output is
// closed. The stream starts with the first write after an open or a reset
// and then plays silence whenever nothing is queued.
class PortAudioWaveOut : public WaveOut {
public:
    PortAudioWaveOut();
    // The stream is shown to the sound server with label.
    explicit PortAudioWaveOut(StreamLabel label);
    ~PortAudioWaveOut() override;
    PortAudioWaveOut(const PortAudioWaveOut&) = delete;
    PortAudioWaveOut& operator=(const PortAudioWaveOut&) = delete;

    MmResult open(const WaveFormat& format) override;
    std::string errorText(MmResult result) override;
    void prepare(WaveHeader& header) override;
    void write(WaveHeader& header) override;
    void reset() override;
    void unprepare(WaveHeader& header) override;
    void close() override;
    std::uint32_t volume() override;
    void setVolume(std::uint32_t volume) override;

private:
    // All that the stream's callback thread touches; defined with the callback.
    struct Playback;

    void* stream_ = nullptr;
    bool initialised_ = false;
    std::unique_ptr<Playback> playback_;
    std::optional<StreamLabel> label_;
};

} // namespace tovrik
