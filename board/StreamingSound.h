// A sound file decoded on its own thread into a bounded ring while it plays.
// Used by PortAudioMediaPlayer.
#pragma once

#include "board/SampleRing.h"
#include "board/SoundDecoder.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace tovrik {

// One open sound: a decoding thread keeps the ring filled ahead of the
// player, so that playing starts at once and memory stays the ring's size
// whatever the file's length. The audio callback reads the ring without ever
// waiting. Destroying the sound stops and joins the thread.
class StreamingSound {
public:
    // The ring holds about 1.5 s at 44100 Hz: room for any output block, and
    // small enough that the board stays a few megabytes.
    static constexpr std::size_t DefaultRingFrames = 65536;
    // How often the decoding thread looks for room in a full ring.
    static constexpr std::chrono::milliseconds RefillPeriod{10};

    // Opens the file and decodes its first frames before returning, so that a
    // file that holds no audio fails here like a missing one; then the
    // decoding thread takes over. Empty on failure (see OpenSoundDecoder).
    static std::unique_ptr<StreamingSound> Open(const std::string& path,
                                                std::size_t ringFrames = DefaultRingFrames);

    ~StreamingSound();
    StreamingSound(const StreamingSound&) = delete;
    StreamingSound& operator=(const StreamingSound&) = delete;

    long rate() const { return rate_; }
    int channels() const { return channels_; }
    // The ring the audio callback reads.
    SampleRing& ring() { return ring_; }
    const SampleRing& ring() const { return ring_; }
    // Frames decoded so far: the sound's length once the decoding has ended.
    std::size_t decodedFrames() const { return ring_.writtenTotal() / channels_; }

private:
    StreamingSound(std::unique_ptr<SoundDecoder> decoder, std::size_t ringFrames);

    // Decodes the next piece and waits for room for it; false once the file
    // has ended or a stop was asked for.
    bool DecodeNextPiece(std::stop_token stop);
    void DecodeUntilEnd(std::stop_token stop);

    std::unique_ptr<SoundDecoder> decoder_;
    long rate_;
    int channels_;
    SampleRing ring_;
    std::vector<std::int16_t> piece_;
    std::mutex waitMutex_;
    std::condition_variable_any wakeUp_;
    std::jthread thread_; // last: starts after everything it uses exists
};

} // namespace tovrik
