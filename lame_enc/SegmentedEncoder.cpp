#include "lame_enc/SegmentedEncoder.h"

#include "lame_enc/EncoderApi.h"
#include "lame_enc/Mp3Frame.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tovrik {
namespace {

constexpr std::uint32_t Channels = 2;
// A segment is queued only once the one this many before it is encoded, so
// that the output held back stays bounded: a worker can run this many less
// one segments ahead of a stalled one. Two workers and eight segments let a
// slowed worker hold nobody back; more workers get the same slack each.
std::uint64_t SegmentWindowFor(std::uint32_t workers) {
    return 2 * std::uint64_t{workers} + 4;
}
// Queued input frames not encoded yet, in segments, beyond which a call
// waits before it takes the next frame. The workers free a frame at a time,
// so the wait is short; one segment more than there are workers keeps each
// busy (three workers with three segments queued idled by turns).
std::uint64_t QueuedSegmentsFor(std::uint32_t workers) {
    return std::uint64_t{workers} + 1;
}
// A waiting call goes on once this many frames are freed, so that it is
// woken once for them rather than once a frame.
constexpr std::int64_t RefillFrames = 64;
constexpr std::uint64_t KeepAll = std::numeric_limits<std::uint64_t>::max();

// LAME's initialisation fills shared tables; contexts are made one at a time.
lame_t MakeLameSerialised(const SegmentedEncoder::LameFactory& makeLame) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    return makeLame();
}

struct CloseLame {
    void operator()(lame_t lame) const { lame_close(lame); }
};
using LamePointer = std::unique_ptr<lame_global_flags, CloseLame>;

// Splits a context's output into frames and keeps `keep` frames after the
// first `skip`.
class FrameSplitter {
public:
    FrameSplitter(std::uint64_t skip, std::uint64_t keep) : skip_(skip), keep_(keep) {}

    // False when the bytes are no MPEG-1 layer III frames.
    bool Add(const std::uint8_t* bytes, std::size_t count) {
        unparsed_.insert(unparsed_.end(), bytes, bytes + count);
        std::size_t position = 0;
        bool valid = true;
        while (unparsed_.size() - position >= 4) {
            const std::size_t length = Mpeg1LayerIIIFrameLength(unparsed_.data() + position);
            if (length == 0) {
                valid = false;
                position = unparsed_.size();
                break;
            }
            if (unparsed_.size() - position < length)
                break;
            if (seen_ >= skip_ && seen_ - skip_ < keep_)
                kept_.insert(kept_.end(), unparsed_.begin() + static_cast<long>(position),
                             unparsed_.begin() + static_cast<long>(position + length));
            ++seen_;
            position += length;
        }
        unparsed_.erase(unparsed_.begin(), unparsed_.begin() + static_cast<long>(position));
        return valid;
    }

    std::uint64_t framesSeen() const { return seen_; }
    bool endsOnFrame() const { return unparsed_.empty(); }
    std::vector<std::uint8_t>& kept() { return kept_; }

private:
    std::uint64_t skip_;
    std::uint64_t keep_;
    std::uint64_t seen_ = 0;
    std::vector<std::uint8_t> unparsed_; // output not yet a whole frame
    std::vector<std::uint8_t> kept_;
};

} // namespace

// A run of input frames encoded by one fresh context: `Skip` warm-up frames
// are dropped, the `Keep` frames after them are this segment's share of the
// stream. The caller fills the fields above the line before it queues the
// segment and leaves them alone after; the worker that takes it sets the
// rest under the encoder's mutex.
struct SegmentedEncoder::Segment {
    std::uint64_t Index = 0;
    std::uint64_t Skip = 0;
    std::uint64_t Keep = 0;
    bool FlushAtEnd = false; // the stream's end: LAME's flush closes it
    std::vector<short> Input;
    // ---
    std::vector<std::uint8_t> Kept; // the frames it contributes
    std::size_t Delivered = 0;
    bool Finished = false;
};

std::uint32_t SegmentedEncoder::WorkersOfMachine() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(CPU_COUNT(&cores)), 1, MaxWorkers);
}

SegmentedEncoder::SegmentedEncoder(lame_t first, LameFactory makeLame, std::uint32_t segmentFrames,
                                   std::uint32_t workers)
    : makeLame_(std::move(makeLame)),
      framesize_(static_cast<std::uint32_t>(lame_get_framesize(first))),
      samplesPerChunk_(framesize_ * Channels), segmentFrames_(segmentFrames),
      encoderDelay_(static_cast<std::uint32_t>(std::max(lame_get_encoder_delay(first), 0))),
      workerCount_(std::clamp<std::uint32_t>(workers, 1, MaxWorkers)),
      segmentWindow_(SegmentWindowFor(workerCount_)),
      queueLimit_(static_cast<std::int64_t>(QueuedSegmentsFor(workerCount_) * segmentFrames)),
      refillLevel_(std::max<std::int64_t>(queueLimit_ - RefillFrames, 0)) {
    // A segment gives at most its input frames and LAME's flush frames, each
    // at most the largest frame at the output rate.
    const int rate = std::max(lame_get_out_samplerate(first), 1);
    const std::size_t largestFrame = std::size_t{framesize_} / 8 * 320000 / rate + 1;
    const std::size_t segmentBytes =
        (segmentFrames + WarmUpFrames + LookAheadFrames + 4) * largestFrame;
    // Segments whose output one call may deliver. The call before delivered
    // every segment up to the oldest unfinished one, which is at most
    // segmentWindow_ - 1 before the newest queued then, and a call queues at
    // most one segment more: the output buffer holds them all.
    const std::uint64_t heldSegments = segmentWindow_ + 1;
    outputBufferSize_ = static_cast<std::uint32_t>(heldSegments * segmentBytes + 7200);
    lame_close(first);
    try {
        for (std::uint32_t i = 0; i < workerCount_; ++i)
            workers_.emplace_back([this] { Run(); });
    } catch (...) {
        StopWorkers();
        throw;
    }
}

SegmentedEncoder::~SegmentedEncoder() {
    StopWorkers();
}

void SegmentedEncoder::StopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

std::uint32_t SegmentedEncoder::Encode(std::uint32_t samples, const std::int16_t* input,
                                       std::uint8_t* output, std::uint32_t& outputBytes) {
    outputBytes = 0;
    if (samples > samplesPerChunk_ || samples % Channels != 0 || flushed_)
        return EncoderErrorBadFormatParameters;
    for (std::uint32_t used = 0; used < samples;) {
        const auto inFrame = static_cast<std::uint32_t>(valuesIn_ % samplesPerChunk_);
        if (inFrame == 0)
            StartFrame(valuesIn_ / samplesPerChunk_);
        const std::uint32_t take = std::min(samples - used, samplesPerChunk_ - inFrame);
        current_->Input.insert(current_->Input.end(), input + used, input + used + take);
        if (previous_ != nullptr)
            previous_->Input.insert(previous_->Input.end(), input + used, input + used + take);
        used += take;
        valuesIn_ += take;
        if (valuesIn_ % samplesPerChunk_ == 0)
            EndFrame(valuesIn_ / samplesPerChunk_ - 1);
    }
    return Deliver(output, outputBytes);
}

// At the stream's end the oldest segment still taking input is flushed and
// keeps all its frames; a newer one, only warming up, is dropped.
std::uint32_t SegmentedEncoder::Flush(std::uint8_t* output, std::uint32_t& outputBytes) {
    outputBytes = 0;
    if (flushed_)
        return EncoderOk;
    flushed_ = true;
    if (current_ == nullptr)
        current_ = &OpenSegment(0);
    Segment& last = previous_ != nullptr ? *previous_ : *current_;
    last.FlushAtEnd = true;
    last.Keep = KeepAll;
    Submit(last);
    if (previous_ != nullptr) {
        const std::lock_guard lock(mutex_);
        current_->Input = {};
        current_->Finished = true;
    }
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] {
            return std::all_of(segments_.begin(), segments_.end(),
                               [](const auto& segment) { return segment->Finished; });
        });
    }
    const std::uint32_t result = Deliver(output, outputBytes);
    if (result == EncoderOk && !segments_.empty())
        return EncoderErrorBufferTooSmall;
    return result;
}

// Waits while the workers have enough input queued. A frame on a segment
// boundary opens the next segment; the one before takes this frame too, for
// its look-ahead.
void SegmentedEncoder::StartFrame(std::uint64_t frame) {
    if (unencodedFrames_ > queueLimit_)
        for (std::int64_t queued = unencodedFrames_; queued > refillLevel_;
             queued = unencodedFrames_)
            unencodedFrames_.wait(queued);
    if (frame % segmentFrames_ != 0)
        return;
    previous_ = current_;
    current_ = &OpenSegment(frame / segmentFrames_);
}

// Once the newest segment's warm-up and the look-ahead of the one before
// are complete, the one before has all its input.
void SegmentedEncoder::EndFrame(std::uint64_t frame) {
    if (previous_ == nullptr ||
        frame != current_->Index * segmentFrames_ + WarmUpFrames + LookAheadFrames - 1)
        return;
    Submit(*previous_);
    previous_ = nullptr;
}

SegmentedEncoder::Segment& SegmentedEncoder::OpenSegment(std::uint64_t index) {
    auto segment = std::make_unique<Segment>();
    segment->Index = index;
    segment->Skip = index == 0 ? 0 : WarmUpFrames;
    segment->Keep = index == 0 ? segmentFrames_ + WarmUpFrames : segmentFrames_;
    segment->Input.reserve(std::size_t{samplesPerChunk_} *
                           (segmentFrames_ + WarmUpFrames + LookAheadFrames));
    segments_.push_back(std::move(segment));
    return *segments_.back();
}

// Input frames in `values` samples, the stream's last short frame counted.
std::int64_t SegmentedEncoder::FramesIn(std::size_t values) const {
    return static_cast<std::int64_t>((values + samplesPerChunk_ - 1) / samplesPerChunk_);
}

void SegmentedEncoder::Submit(Segment& segment) {
    std::unique_lock lock(mutex_);
    if (segment.Index >= segmentWindow_) {
        // Segments are queued in order, so every one before that is done.
        const std::uint64_t due = segment.Index - segmentWindow_;
        finished_.wait(lock, [&] {
            const std::uint64_t oldest = segments_.front()->Index;
            return due < oldest || segments_[due - oldest]->Finished;
        });
    }
    waiting_.push_back(&segment);
    unencodedFrames_ += FramesIn(segment.Input.size());
    lock.unlock();
    queued_.notify_one();
}

std::uint32_t SegmentedEncoder::Deliver(std::uint8_t* output, std::uint32_t& outputBytes) {
    const std::lock_guard lock(mutex_);
    outputBytes = 0;
    while (!segments_.empty() && segments_.front()->Finished) {
        Segment& segment = *segments_.front();
        const std::size_t count = std::min(segment.Kept.size() - segment.Delivered,
                                           std::size_t{outputBufferSize_ - outputBytes});
        if (count > 0)
            std::memcpy(output + outputBytes, segment.Kept.data() + segment.Delivered, count);
        segment.Delivered += count;
        outputBytes += static_cast<std::uint32_t>(count);
        if (segment.Delivered < segment.Kept.size())
            break;
        segments_.pop_front();
    }
    return error_;
}

void SegmentedEncoder::Run() {
    for (;;) {
        Segment* segment = nullptr;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            segment = waiting_.front();
            waiting_.pop_front();
        }
        EncodeSegment(*segment);
        finished_.notify_all();
    }
}

// Feeds the segment's input to a fresh context a frame per call and keeps
// its share of the frames. Gives up at once when the encoder is stopping.
void SegmentedEncoder::EncodeSegment(Segment& segment) {
    std::vector<short> input = std::move(segment.Input);
    LamePointer lame(MakeLameSerialised(makeLame_));
    FrameSplitter frames(segment.Skip, segment.Keep);
    std::vector<std::uint8_t> encoded(std::size_t{framesize_} * 5 / 4 + 7200);
    bool failed = lame == nullptr;
    std::size_t at = 0;
    for (; !failed && at < input.size(); at += samplesPerChunk_) {
        if (stopping_)
            return;
        const std::size_t values = std::min<std::size_t>(samplesPerChunk_, input.size() - at);
        const int count = lame_encode_buffer_interleaved(
            lame.get(), input.data() + at, static_cast<int>(values / Channels), encoded.data(),
            static_cast<int>(encoded.size()));
        failed = count < 0 || !frames.Add(encoded.data(), static_cast<std::size_t>(count));
        if (--unencodedFrames_ == refillLevel_)
            unencodedFrames_.notify_one();
    }
    if (at < input.size()) { // failed: the frames left are given up
        unencodedFrames_ -= FramesIn(input.size() - at);
        unencodedFrames_.notify_one();
    }
    if (!failed && segment.FlushAtEnd) {
        const int count =
            lame_encode_flush(lame.get(), encoded.data(), static_cast<int>(encoded.size()));
        failed = count < 0 || !frames.Add(encoded.data(), static_cast<std::size_t>(count));
    }
    const auto padding =
        static_cast<std::uint32_t>(std::max(lame_get_encoder_padding(lame.get()), 0));
    // A segment cut off before the stream's end must have given every frame
    // it keeps from real audio.
    const bool complete = segment.FlushAtEnd || frames.framesSeen() >= segment.Skip + segment.Keep;
    failed = failed || !complete || !frames.endsOnFrame();
    const std::lock_guard lock(mutex_);
    segment.Kept = std::move(frames.kept());
    segment.Finished = true;
    if (segment.FlushAtEnd)
        encoderPadding_ = padding;
    if (failed && error_ == EncoderOk)
        error_ = EncoderErrorBadFormatParameters;
}

} // namespace tovrik
