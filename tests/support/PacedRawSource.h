// A sound input paced at real time for ALSA's file device, for the end-to-end
// tests on the real PortAudio layer.
#pragma once

#include "tests/support/SimulatedWaveIn.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tovrik::test {

// A stereo S16_LE 44100 Hz sound input that delivers its frames at the pace
// of a real capture device, for ALSA's file device (AlsaTestConfig with an
// input descriptor).
//
// Over its null slave the file device reads its input as fast as it is asked,
// with one read() per period, and takes a short read as the end of the input:
// the rest of that period keeps stale frames. A named pipe fed at real-time
// pace therefore corrupts the capture wherever a period straddles two writes.
// Here the frames go through a local stream socket whose reading end waits for
// the whole amount asked (SO_RCVLOWAT): the device blocks until the frames are
// due and never sees a short read. A thread sends the frames due by the steady
// clock every SendInterval, and as much more between ticks as the reader takes.
//
// The reading end stays open as long as the source, so each open of the device
// continues where the previous one stopped. As on a real device, frames that
// nobody reads in time are lost: only the newest Backlog of them wait to be
// read. They wait here rather than in the socket, whose buffer is kept to a
// small chunk: dropping a measured amount from the socket would race with a
// reader taking the same frames and could cut into frames it had room for.
class PacedRawSource {
public:
    using Clock = std::chrono::steady_clock;
    using Signal = std::function<StereoSample(std::uint64_t frame)>;
    static constexpr unsigned FramesPerSecond = 44100;
    static constexpr Clock::duration SendInterval = std::chrono::milliseconds(10);
    // The buffer of a real capture device opened as the recorder opens it
    // (half a second, ten 50 ms deliveries). ALSA's file device over its null
    // slave reads the input only when asked, so this is the only buffer.
    static constexpr std::chrono::milliseconds Backlog{500};

    // signal gives frame n of the input, starting at 0 when the source is made.
    explicit PacedRawSource(Signal signal);
    ~PacedRawSource();
    PacedRawSource(const PacedRawSource&) = delete;
    PacedRawSource& operator=(const PacedRawSource&) = delete;

    // The descriptor to read the frames from.
    int inputDescriptor() const { return readEnd_; }
    // Frames the input has delivered so far (due by the clock), read or not.
    std::uint64_t framesDelivered() const { return generated_.load(); }
    // Frames dropped so far because nobody read them in time.
    std::uint64_t droppedFrames() const { return droppedBytes_.load() / 4; }
    // The input ends: nothing more is sent, and the reader finds the end of
    // the stream once it has read what was sent.
    void end();

private:
    void run();
    void stopSending();

    Signal signal_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> droppedBytes_{0};
    std::atomic<std::uint64_t> generated_{0};
    std::thread sender_;
};

} // namespace tovrik::test
