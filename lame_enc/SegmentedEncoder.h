// An encoder that splits a stream into segments and encodes them on worker
// threads, one per core the process may run on (at most 8), joining their
// frames in order into one stream.
#pragma once

#include "lame_enc/ChunkEncoder.h"

#include <lame/lame.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tovrik {

// Works only when every MPEG frame is self-contained (no bit reservoir, no
// tag frame): each segment gets a fresh LAME context, started a few frames
// before its first kept frame so that the encoder's state is warm there, and
// fed a few frames past its last one so that LAME's look-ahead sees real
// audio. Segments start on multiples of a frame count after which LAME's
// padding pattern repeats, so every frame header is the one a single
// context would write.
//
// The caller gathers each segment's input whole and puts it in one queue;
// whichever worker is free takes the oldest segment waiting. A call waits
// while the workers have one segment's input more than there are workers not
// encoded yet, which frees a frame at a time, and, so that the output held
// back stays bounded, while a segment far behind the newest is unfinished.
// The segments and so the bytes out are the same for any number of workers. Encoded frames are held
// back until every frame before them is out, and are delivered in order on
// later calls and at the flush.
class SegmentedEncoder : public ChunkEncoder {
public:
    // Gives a fresh context that lame_init_params has accepted, or nullptr.
    using LameFactory = std::function<lame_t()>;

    // The padding pattern of MPEG-1 layer III repeats after 49 frames at
    // 44100 Hz, 2 at 32000 Hz and 1 at 48000 Hz; segments of 392 frames
    // (10.2 s at 44100 Hz) start on a multiple of all three.
    static constexpr std::uint32_t DefaultSegmentFrames = 392;
    static constexpr std::uint32_t WarmUpFrames = 6;
    static constexpr std::uint32_t LookAheadFrames = 4;
    static constexpr std::uint32_t MaxWorkers = 8;

    // The cores this process may run on, 1..MaxWorkers.
    static std::uint32_t WorkersOfMachine();

    // `first` is a context from the factory, used to learn the frame size.
    // `workers` is clamped to 1..MaxWorkers.
    SegmentedEncoder(lame_t first, LameFactory makeLame,
                     std::uint32_t segmentFrames = DefaultSegmentFrames,
                     std::uint32_t workers = WorkersOfMachine());
    ~SegmentedEncoder() override;
    SegmentedEncoder(const SegmentedEncoder&) = delete;
    SegmentedEncoder& operator=(const SegmentedEncoder&) = delete;

    std::uint32_t samplesPerChunk() const override { return samplesPerChunk_; }
    std::uint32_t outputBufferSize() const override { return outputBufferSize_; }
    std::uint32_t Encode(std::uint32_t samples, const std::int16_t* input, std::uint8_t* output,
                         std::uint32_t& outputBytes) override;
    std::uint32_t Flush(std::uint8_t* output, std::uint32_t& outputBytes) override;
    std::uint32_t encoderDelay() const override { return encoderDelay_; }
    // Every segment starts on a whole frame of the stream, so the last
    // one's context pads the stream's end as one context would.
    std::uint32_t encoderPadding() const override { return encoderPadding_; }

private:
    struct Segment;

    void StartFrame(std::uint64_t frame);
    void EndFrame(std::uint64_t frame);
    Segment& OpenSegment(std::uint64_t index);
    std::int64_t FramesIn(std::size_t values) const;
    void Submit(Segment& segment);
    std::uint32_t Deliver(std::uint8_t* output, std::uint32_t& outputBytes);
    void StopWorkers();
    void Run();
    void EncodeSegment(Segment& segment);

    LameFactory makeLame_;
    std::uint32_t framesize_;
    std::uint32_t samplesPerChunk_;
    std::uint32_t segmentFrames_;
    std::uint32_t encoderDelay_;
    std::uint32_t encoderPadding_ = 0; // set by the worker that flushes
    std::uint32_t workerCount_;
    std::uint64_t segmentWindow_;
    std::uint32_t outputBufferSize_;
    std::int64_t queueLimit_;
    std::int64_t refillLevel_;

    // Values handed in so far; the caller's alone.
    std::uint64_t valuesIn_ = 0;
    bool flushed_ = false;
    // The newest segment, and the one before while it still takes input.
    Segment* current_ = nullptr;
    Segment* previous_ = nullptr;
    // Every segment whose frames are not all delivered, oldest first. Only
    // the caller touches the deque; workers reach a segment through waiting_.
    std::deque<std::unique_ptr<Segment>> segments_;

    std::mutex mutex_;
    std::condition_variable queued_;   // a segment was queued, or stopping
    std::condition_variable finished_; // a worker finished a segment
    std::deque<Segment*> waiting_;     // whole segments no worker took yet
    std::uint32_t error_ = 0;
    std::atomic<bool> stopping_ = false;
    // Frames of queued input that no worker has encoded yet.
    std::atomic<std::int64_t> unencodedFrames_ = 0;
    std::vector<std::thread> workers_;
};

} // namespace tovrik
