// The simulated wave-input device driven by simulated time, and test signals.
#pragma once

#include "recorder/platform/WaveIn.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace tovrik::test {

struct StereoSample {
    std::int16_t left = 0;
    std::int16_t right = 0;
};

// A sound in which every frame differs: left carries the low 16 bits of the
// frame's index, right the next 16, so that a lost, repeated, reordered or
// stale frame shows.
inline StereoSample CountingSignal(std::uint64_t frame) {
    return {static_cast<std::int16_t>(static_cast<std::uint16_t>(frame)),
            static_cast<std::int16_t>(static_cast<std::uint16_t>(frame >> 16))};
}

// Wave-input device 0 for tests, driven by simulated time. The test states
// which device exists and how it behaves, then advances time: queued headers
// fill in queue order, 4 bytes per frame at 44100 frames per second, exactly
// as far as the time allows. The sound is "the world": frame n is the n-th
// frame since the device was first started, whether or not it is open now,
// so a test can tell exactly which stretch a recording captured.
//
// Misuse that a real device would refuse (queueing an unprepared or already
// queued header, closing with headers still queued...) throws
// std::logic_error, so the test fails where the fault is.
class SimulatedWaveIn : public WaveIn {
public:
    // The result open gives when there is no device.
    static constexpr MmResult BadDeviceId = 2;

    using Signal = std::function<StereoSample(std::uint64_t frame)>;

    SimulatedWaveIn();

    // The device the system reports: count, device 0's name and format bits,
    // and what opening it returns.
    void setDeviceCount(unsigned count) { deviceCount_ = count; }
    void setDeviceName(std::string name) { deviceName_ = std::move(name); }
    void setFormats(std::uint32_t formats) { formats_ = formats; }
    void setOpenResult(MmResult result) { openResult_ = result; }
    void setErrorText(MmResult result, std::string text);

    // Unplugs device 0 (an open stream loses it and stops filling) or plugs
    // it in again.
    void removeDevice();
    void addDevice();

    // Where the sound comes from: a function of the frame index, or a raw
    // file of 4-byte frames (frame n at byte 4n; silence past its end).
    void setSignal(Signal signal);
    void setRawSource(const std::filesystem::path& file);

    void advance(unsigned milliseconds);
    // Time passes and the world's frames go by, but nothing reaches the
    // program, as when the whole process is held up for that long.
    void holdInput(unsigned milliseconds);

    // Frames of the given time reach the program at once while no time
    // passes, as from an input without a clock of its own.
    void runAhead(unsigned milliseconds);

    // Frames since the device was first started.
    std::uint64_t frame() const { return frame_; }
    // Frames that came while the device ran with nothing queued.
    std::uint64_t droppedFrames() const { return dropped_; }
    bool isOpen() const { return open_; }
    bool isStarted() const { return started_; }
    unsigned openCalls() const { return openCalls_; }
    std::size_t queuedHeaders() const { return queue_.size(); }
    const WaveFormat& lastFormat() const { return lastFormat_; }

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
    InputLoss lostInput() const override { return loss_.loss(); }
    bool aheadOfClock() const override { return loss_.aheadOfClock(); }

private:
    bool capturing() const { return open_ && started_ && !lostWhileOpen_; }
    void render(char* data, std::uint64_t firstFrame, std::uint64_t frames);
    void requireOpen(const char* call) const;

    unsigned deviceCount_ = 1;
    bool present_ = true;
    std::string deviceName_ = "Simulated Input";
    std::uint32_t formats_ = 0xFFF;
    MmResult openResult_ = MmNoError;
    std::map<MmResult, std::string> errorTexts_;

    Signal signal_;
    std::ifstream rawSource_;
    std::uint64_t rawFrames_ = 0;

    bool open_ = false;
    bool started_ = false;
    bool lostWhileOpen_ = false;
    bool clockRunning_ = false;
    unsigned openCalls_ = 0;
    WaveFormat lastFormat_;
    std::uint64_t elapsedMs_ = 0;
    // Frames the input delivered beyond what its time allows (runAhead).
    std::uint64_t aheadFrames_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t dropped_ = 0;
    std::deque<WaveHeader*> queue_;
    InputLossCounter loss_;
};

} // namespace tovrik::test
