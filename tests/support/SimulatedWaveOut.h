// The simulated wave-output device driven by simulated time.
#pragma once

#include "recorder/platform/WaveOut.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace tovrik::test {

// Wave-output device 0 for tests, driven by simulated time. Queued headers
// play in queue order at 176400 bytes per second exactly as far as the time
// allows; a header is done once played whole, and what was played is kept.
//
// Misuse that a real device would refuse (writing an unprepared or already
// queued header, preparing or unpreparing a queued one, closing with headers
// still queued, any call but open on a closed device) throws
// std::logic_error, so the test fails where the fault is.
class SimulatedWaveOut : public WaveOut {
public:
    // The result open gives when there is no device.
    static constexpr MmResult BadDeviceId = 2;

    void setOpenResult(MmResult result) { openResult_ = result; }
    void setErrorText(MmResult result, std::string text);

    void advance(unsigned milliseconds);

    bool isOpen() const { return open_; }
    unsigned openCalls() const { return openCalls_; }
    unsigned resetCalls() const { return resetCalls_; }
    const WaveFormat& lastFormat() const { return lastFormat_; }
    // The user values of the queued headers, in playing order.
    std::vector<std::uint32_t> queuedUsers() const;
    // The user values of the headers played whole, in the order played.
    const std::vector<std::uint32_t>& playedUsers() const { return playedUsers_; }
    // Every byte played, in order, also of headers cut short by a reset.
    const std::vector<std::uint8_t>& playedBytes() const { return playedBytes_; }

    MmResult open(const WaveFormat& format) override;
    std::string errorText(MmResult result) override;
    void prepare(WaveHeader& header) override;
    void write(WaveHeader& header) override;
    void reset() override;
    void unprepare(WaveHeader& header) override;
    void close() override;
    std::uint32_t volume() override { return volume_; }
    void setVolume(std::uint32_t volume) override { volume_ = volume; }

private:
    void requireOpen(const char* call) const;
    bool isQueued(const WaveHeader& header) const;

    MmResult openResult_ = MmNoError;
    std::map<MmResult, std::string> errorTexts_{
        {BadDeviceId, "The specified device identifier is out of range."}};
    bool open_ = false;
    unsigned openCalls_ = 0;
    unsigned resetCalls_ = 0;
    WaveFormat lastFormat_;
    std::uint32_t volume_ = FullVolume;
    std::uint64_t elapsedMs_ = 0;  // since the open
    std::uint64_t clockBytes_ = 0; // bytes the clock has gone through since the open
    std::deque<WaveHeader*> queue_;
    std::vector<std::uint32_t> playedUsers_;
    std::vector<std::uint8_t> playedBytes_;
};

} // namespace tovrik::test
