#include "lame_enc/SegmentedEncoder.h"

#include "lame_enc/EncoderApi.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tovrik {
namespace {

constexpr std::uint32_t Channels = 2;
constexpr std::uint32_t Workers = 2;
// Segments held at once. A worker's queue holds at most one segment's input,
// so a worker cannot take input for a segment two ahead of an unfinished one:
// at most four segments are started and not all delivered when a call
// begins, and the call may open one more. The output buffer holds them all.
constexpr std::uint32_t HeldSegments = 5;
constexpr std::uint64_t KeepAll = std::numeric_limits<std::uint64_t>::max();

// The length in bytes of the MPEG-1 layer III frame whose header starts at
// `header`, or 0 when the four bytes are no such header.
std::size_t Mpeg1LayerIIIFrameLength(const std::uint8_t* header) {
    static constexpr int Kbps[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                     112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int Rates[4] = {44100, 48000, 32000, 0};
    const bool sync = header[0] == 0xFF && (header[1] & 0xFE) == 0xFA; // MPEG-1, layer III
    const int kbps = Kbps[header[2] >> 4];
    const int rate = Rates[(header[2] >> 2) & 3];
    if (!sync || kbps == 0 || rate == 0)
        return 0;
    const int padding = (header[2] >> 1) & 1;
    return static_cast<std::size_t>(144 * kbps * 1000 / rate + padding);
}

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

} // namespace

// A run of input frames encoded by one fresh context: `Skip` warm-up frames
// are dropped, the `Keep` frames after them are this segment's share of the
// stream. The caller sets the fields above the line; the rest is the
// worker's. All of it is guarded by the encoder's mutex.
struct SegmentedEncoder::Segment {
    std::uint64_t Index = 0;
    std::uint64_t Skip = 0;
    std::uint64_t Keep = 0;
    bool FlushAtEnd = false; // the stream's end: LAME's flush closes it
    // ---
    std::vector<std::uint8_t> Unparsed; // output not yet a whole frame
    std::uint64_t FramesSeen = 0;
    std::vector<std::uint8_t> Kept;    // the frames after the warm-up
    std::vector<std::size_t> KeptEnds; // where each of them ends in Kept
    std::size_t Delivered = 0;
    bool Finished = false;

    // The bytes of the frames this segment contributes that are out so far.
    std::size_t DeliverableBytes() const {
        if (Keep == KeepAll || KeptEnds.size() < Keep)
            return Kept.size();
        return Keep == 0 ? 0 : KeptEnds[Keep - 1];
    }
};

struct SegmentedEncoder::Piece {
    Segment* Target = nullptr; // the segment the samples are for
    std::vector<short> Samples;
    bool Last = false; // the segment's last piece
};

struct SegmentedEncoder::Worker {
    std::deque<Piece> Queue;
    std::thread Thread;
};

SegmentedEncoder::SegmentedEncoder(lame_t first, LameFactory makeLame, std::uint32_t segmentFrames)
    : makeLame_(std::move(makeLame)),
      framesize_(static_cast<std::uint32_t>(lame_get_framesize(first))),
      samplesPerChunk_(framesize_ * Channels), segmentFrames_(segmentFrames),
      queueLimit_(segmentFrames + WarmUpFrames + LookAheadFrames) {
    // A segment gives at most its input frames and LAME's flush frames, each
    // at most the largest frame at the output rate.
    const int rate = std::max(lame_get_out_samplerate(first), 1);
    const std::size_t largestFrame = std::size_t{framesize_} / 8 * 320000 / rate + 1;
    const std::size_t segmentBytes = (queueLimit_ + 4) * largestFrame;
    outputBufferSize_ = static_cast<std::uint32_t>(HeldSegments * segmentBytes + 7200);
    lame_close(first);
    staging_.reserve(samplesPerChunk_);
    for (std::uint32_t i = 0; i < Workers; ++i)
        workers_.push_back(std::make_unique<Worker>());
    try {
        for (auto& worker : workers_)
            worker->Thread = std::thread([this, w = worker.get()] { Run(*w); });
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
    changed_.notify_all();
    for (auto& worker : workers_)
        if (worker->Thread.joinable())
            worker->Thread.join();
}

std::uint32_t SegmentedEncoder::Encode(std::uint32_t samples, const std::int16_t* input,
                                       std::uint8_t* output, std::uint32_t& outputBytes) {
    outputBytes = 0;
    if (samples > samplesPerChunk_ || samples % Channels != 0 || flushed_)
        return EncoderErrorBadFormatParameters;
    for (std::uint32_t used = 0; used < samples;) {
        const std::uint32_t take = std::min<std::uint32_t>(
            samples - used, samplesPerChunk_ - static_cast<std::uint32_t>(staging_.size()));
        staging_.insert(staging_.end(), input + used, input + used + take);
        used += take;
        if (staging_.size() == samplesPerChunk_) {
            DispatchFrame(std::move(staging_), false);
            staging_ = {};
            staging_.reserve(samplesPerChunk_);
        }
    }
    return Deliver(output, outputBytes);
}

std::uint32_t SegmentedEncoder::Flush(std::uint8_t* output, std::uint32_t& outputBytes) {
    outputBytes = 0;
    if (flushed_)
        return EncoderOk;
    flushed_ = true;
    DispatchFrame(std::move(staging_), true);
    staging_.clear();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return std::all_of(segments_.begin(), segments_.end(),
                               [](const auto& segment) { return segment->Finished; });
        });
    }
    const std::uint32_t result = Deliver(output, outputBytes);
    const std::lock_guard lock(mutex_);
    if (result == EncoderOk && !segments_.empty())
        return EncoderErrorBufferTooSmall;
    return result;
}

// Hands one input frame (a short one at the stream's end) to the segment it
// starts or belongs to, and to the one before while that still needs it for
// its look-ahead. At the stream's end the oldest segment still taking input
// is flushed and keeps all its frames; a newer one, only warming up, is
// dropped.
void SegmentedEncoder::DispatchFrame(std::vector<short> samples, bool lastOfStream) {
    std::unique_lock lock(mutex_);
    if (!samples.empty()) {
        const std::uint64_t frame = nextFrame_++;
        if (frame % segmentFrames_ == 0) {
            previous_ = current_;
            current_ = &OpenSegment(frame / segmentFrames_);
        }
        if (previous_ != nullptr) {
            const std::uint64_t overlap = WarmUpFrames + LookAheadFrames;
            const bool ends =
                frame == current_->Index * segmentFrames_ + overlap - 1 && !lastOfStream;
            Push(*previous_, samples, ends, lock);
            if (ends)
                previous_ = nullptr;
        }
        Push(*current_, std::move(samples), false, lock);
    }
    if (!lastOfStream)
        return;
    if (current_ == nullptr)
        current_ = &OpenSegment(0);
    Segment& flushed = previous_ != nullptr ? *previous_ : *current_;
    flushed.FlushAtEnd = true;
    flushed.Keep = KeepAll;
    Push(flushed, {}, true, lock);
    if (previous_ != nullptr) {
        current_->Keep = 0;
        Push(*current_, {}, true, lock);
    }
}

SegmentedEncoder::Segment& SegmentedEncoder::OpenSegment(std::uint64_t index) {
    auto segment = std::make_unique<Segment>();
    segment->Index = index;
    segment->Skip = index == 0 ? 0 : WarmUpFrames;
    segment->Keep = index == 0 ? segmentFrames_ + WarmUpFrames : segmentFrames_;
    segments_.push_back(std::move(segment));
    return *segments_.back();
}

void SegmentedEncoder::Push(Segment& segment, std::vector<short> samples, bool last,
                            std::unique_lock<std::mutex>& lock) {
    Worker& worker = *workers_[segment.Index % Workers];
    changed_.wait(lock, [&] { return worker.Queue.size() < queueLimit_ || stopping_; });
    worker.Queue.push_back(Piece{&segment, std::move(samples), last});
    changed_.notify_all();
}

std::uint32_t SegmentedEncoder::Deliver(std::uint8_t* output, std::uint32_t& outputBytes) {
    const std::lock_guard lock(mutex_);
    outputBytes = 0;
    while (!segments_.empty()) {
        Segment& segment = *segments_.front();
        const std::size_t ready = segment.DeliverableBytes();
        const std::size_t count =
            std::min(ready - segment.Delivered, std::size_t{outputBufferSize_ - outputBytes});
        if (count > 0)
            std::memcpy(output + outputBytes, segment.Kept.data() + segment.Delivered, count);
        segment.Delivered += count;
        outputBytes += static_cast<std::uint32_t>(count);
        if (!segment.Finished || segment.Delivered < ready)
            break;
        segments_.pop_front();
    }
    changed_.notify_all();
    return error_;
}

void SegmentedEncoder::Run(Worker& worker) {
    LamePointer lame;
    Segment* segment = nullptr;
    std::vector<std::uint8_t> encoded(std::size_t{framesize_} * 5 / 4 + 7200);
    for (;;) {
        Piece piece;
        bool flush = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !worker.Queue.empty(); });
            if (stopping_)
                return;
            piece = std::move(worker.Queue.front());
            worker.Queue.pop_front();
            flush = piece.Last && piece.Target->FlushAtEnd;
        }
        changed_.notify_all();
        bool failed = false;
        if (piece.Target != segment) {
            segment = piece.Target;
            lame.reset(MakeLameSerialised(makeLame_));
            failed = lame == nullptr;
        }
        int fromInput = 0;
        if (lame && !piece.Samples.empty())
            fromInput = lame_encode_buffer_interleaved(
                lame.get(), piece.Samples.data(), static_cast<int>(piece.Samples.size() / Channels),
                encoded.data(), static_cast<int>(encoded.size()));
        {
            const std::lock_guard lock(mutex_);
            if (fromInput > 0)
                Absorb(*segment, encoded.data(), static_cast<std::size_t>(fromInput));
        }
        int fromFlush = 0;
        if (lame && flush)
            fromFlush =
                lame_encode_flush(lame.get(), encoded.data(), static_cast<int>(encoded.size()));
        {
            const std::lock_guard lock(mutex_);
            if (fromFlush > 0)
                Absorb(*segment, encoded.data(), static_cast<std::size_t>(fromFlush));
            failed = failed || fromInput < 0 || fromFlush < 0;
            if (piece.Last) {
                // A segment cut off before the stream's end must have given
                // every frame it keeps from real audio.
                const bool complete = segment->FlushAtEnd || segment->Keep == 0 ||
                                      segment->FramesSeen >= segment->Skip + segment->Keep;
                failed = failed || !complete || !segment->Unparsed.empty();
                segment->Finished = true;
                lame.reset();
                segment = nullptr;
            }
            if (failed && error_ == EncoderOk)
                error_ = EncoderErrorBadFormatParameters;
        }
        changed_.notify_all();
    }
}

// Splits newly encoded bytes into frames and keeps those after the warm-up.
void SegmentedEncoder::Absorb(Segment& segment, const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint8_t>& unparsed = segment.Unparsed;
    unparsed.insert(unparsed.end(), bytes, bytes + count);
    std::size_t position = 0;
    while (unparsed.size() - position >= 4) {
        const std::size_t length = Mpeg1LayerIIIFrameLength(unparsed.data() + position);
        if (length == 0) {
            error_ = EncoderErrorBadFormatParameters;
            position = unparsed.size();
            break;
        }
        if (unparsed.size() - position < length)
            break;
        if (segment.FramesSeen >= segment.Skip) {
            segment.Kept.insert(segment.Kept.end(), unparsed.begin() + static_cast<long>(position),
                                unparsed.begin() + static_cast<long>(position + length));
            segment.KeptEnds.push_back(segment.Kept.size());
        }
        ++segment.FramesSeen;
        position += length;
    }
    unparsed.erase(unparsed.begin(), unparsed.begin() + static_cast<long>(position));
}

} // namespace tovrik
