// Counting the input a capture device lost: frames that found no buffer,
// overruns the host reported, and time in which nothing arrived at all. Used
// by the wave inputs (PortAudioWaveIn, the tests' SimulatedWaveIn) and, through
// WaveIn, by the capture engine.
#pragma once

#include <atomic>
#include <cstdint>

namespace tovrik {

// Input lost since a wave-input device was opened.
struct InputLoss {
    std::uint64_t frames = 0;  // frames that never reached a buffer
    std::uint32_t places = 0;  // separate stretches of loss
    std::uint64_t firstAt = 0; // frames kept before the first stretch
    bool operator==(const InputLoss&) const = default;
};

// Counts lost input from the deliveries of a capture stream, on the stream's
// own thread: no locks, no allocation.
//
// Frames that arrive while no buffer is queued are lost where they arrive.
// Frames that never arrive (the whole process held up, a device overrun)
// show against a clock: after the first delivery, the frames due by the clock
// minus the frames delivered (the lag) stays within the device's buffering.
// A lag that grows by more than Threshold and stays grown for ConfirmSeconds
// (the device catches up within that time after a mere late wake-up) is
// counted as lost. The lag may creep by DriftAllowance of the elapsed time, as
// the device's clock and the system's differ slightly.
class InputLossCounter {
public:
    static constexpr double ThresholdSeconds = 0.05;
    static constexpr double ConfirmSeconds = 1.0;
    static constexpr double DriftAllowance = 0.002;
    // Losses closer than this (in kept audio) are one place.
    static constexpr double PlaceSeconds = 0.5;
    // How far the frames delivered may run ahead of the clock (beside the
    // drift): what a device buffers (half a second) comes at once when the
    // stream starts or a held-up process goes on, never more.
    static constexpr double AheadSeconds = 1.0;

    explicit InputLossCounter(double framesPerSecond = 44100);

    // Starts counting afresh; only while no delivery runs.
    void reset();
    // One delivery of `frames` frames at `now` (seconds of a monotonic
    // clock), of which the last `unqueued` found no buffer; `overflow` when
    // the host reported input discarded before it.
    void deliver(double now, std::uint64_t frames, std::uint64_t unqueued, bool overflow);
    // The stream has stopped: a loss still being confirmed counts as far as
    // it was seen. Only while no delivery runs.
    void finish();

    // Safe from any thread; complete once the stream has stopped.
    InputLoss loss() const;
    // The frames delivered have run ahead of the clock by more than
    // AheadSeconds and the drift: the input has no clock of its own (a file
    // read as fast as it is asked) or replays what it has. Safe from any
    // thread; stays set until reset.
    bool aheadOfClock() const { return ahead_.load(std::memory_order_relaxed); }

private:
    void record(double frames, std::uint64_t at);
    void confirmPending();

    double rate_;
    // The stream's thread only.
    bool started_ = false;
    double start_ = 0;
    double lastTime_ = 0;
    double delivered_ = 0;
    std::uint64_t kept_ = 0;
    double baseline_ = 0;
    bool pending_ = false;
    double pendingSince_ = 0;
    double pendingLowest_ = 0;
    std::uint64_t pendingAt_ = 0;
    std::uint64_t lastPlaceAt_ = 0;

    std::atomic<std::uint64_t> lostFrames_{0};
    std::atomic<std::uint32_t> places_{0};
    std::atomic<std::uint64_t> firstAt_{0};
    std::atomic<bool> ahead_{false};
};

} // namespace tovrik
