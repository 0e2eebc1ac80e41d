#include "recorder/capture/WRecord.h"

#include "recorder/capture/Operations.h"
#include "recorder/core/CaptureRing.h"

#include <algorithm>

namespace tovrik {
namespace {

constexpr int BuffersPerHalf = static_cast<int>(BlocksPerHalf);
constexpr int BufferCount = static_cast<int>(CaptureBufferCount);

int FirstBuffer(int half) {
    return half * BuffersPerHalf;
}

std::uint32_t LoopBlocks(const SharedState& state) {
    return static_cast<std::uint32_t>(state.LoopHalves) * BlocksPerHalf;
}

void MovePeaks(PeakTables& tables, std::uint32_t from, std::uint32_t to) {
    if (from >= tables.size() || to >= tables.size())
        return;
    tables[to] = tables[from];
}

} // namespace

WRecord::WRecord(SharedState& state, WaveIn& device, Dialogs& dialogs, CaptureView& view)
    : state_(state), device_(device), dialogs_(dialogs), view_(view) {}

WRecord::~WRecord() {
    // The device must not keep filling headers that go away with the engine.
    if (state_.Recorder.InputOpen()) {
        ReleaseDevice();
        state_.Recorder.Apply(RecorderEvent::InputClosed);
    }
}

void WRecord::AllocateCaptureBuffers() {
    state_.CaptureBuffer.assign(CaptureBufferCount * BlockBytes, 0);
    state_.TransferBuffer.assign(CaptureBufferCount * BlockBytes, 0);
    state_.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
}

void WRecord::ReadInputCaps() {
    inputCaps_ = device_.capabilities();
}

std::uint8_t* WRecord::BufferData(int index) {
    return state_.CaptureBuffer.data() + static_cast<std::size_t>(index) * BlockBytes;
}

bool WRecord::IsComplete(int index) const {
    return headers_[static_cast<std::size_t>(index)].bytesRecorded.load() == BlockBytes;
}

void WRecord::QueueCaptureBuffer(int index) {
    ++state_.QueuedBlocks;
    WaveHeader& header = headers_[static_cast<std::size_t>(index)];
    header.data = reinterpret_cast<char*>(BufferData(index));
    header.bufferLength = BlockBytes;
    header.bytesRecorded.store(0);
    header.user = state_.QueuedBlocks;
    header.done.store(false);
    analysed_[static_cast<std::size_t>(index)] = false;
    skipped_[static_cast<std::size_t>(index)] = state_.Recorder.IsPaused();
    // A re-queued header stays prepared.
    if (!header.prepared)
        device_.prepare(header);
    device_.add(header);
}

void WRecord::OpenCapture() {
    // The status timer keeps ticking under the failure message and calls
    // here again; that call must neither open nor report. While a Stop
    // finishes, the Stop itself reopens.
    if (state_.Recorder.Phase() != RecorderPhase::NoDevice || showingOpenFailure_)
        return;
    state_.DeviceName.clear();
    if ((inputCaps_.formats & WaveFormat4S16) == 0)
        return;

    state_.QueuedBlocks = 0;
    state_.CapturedBlocks = 0;
    state_.HalvesWritten = 0;
    if (state_.LengthBlocks == 0)
        state_.LengthBlocks = 1;

    WaveFormat format;
    format.samplesPerSecond = CaptureRate;
    format.averageBytesPerSecond = BytesPerSecond;
    const MmResult result = device_.open(format);
    if (result != MmNoError) {
        view_.ShowDeviceName(state_.DeviceName);
        ReportOpenFailure(result);
        return;
    }

    state_.Recorder.Apply(RecorderEvent::InputOpened);
    openFailureReported_ = false;
    ReadInputCaps();
    state_.DeviceName = inputCaps_.productName;
    for (int i = 0; i < BufferCount; ++i)
        QueueCaptureBuffer(i);
    device_.start();
    view_.ShowDeviceName(state_.DeviceName);
}

void WRecord::ReportOpenFailure(MmResult result) {
    if (openFailureReported_ && failedDeviceName_ == inputCaps_.productName)
        return;
    openFailureReported_ = true;
    failedDeviceName_ = inputCaps_.productName;
    showingOpenFailure_ = true;
    dialogs_.message(device_.errorText(result));
    showingOpenFailure_ = false;
}

void WRecord::CloseCapture() {
    CloseDevice(RecorderEvent::InputClosed);
}

void WRecord::StopCapture() {
    CloseDevice(RecorderEvent::StopBegun);
}

void WRecord::CloseDevice(RecorderEvent event) {
    if (!state_.Recorder.InputOpen())
        return;
    const bool wasRecording = state_.Recorder.IsRecording();
    DrainCompleteBuffers();
    ReleaseDevice();
    if (wasRecording)
        recordingLoss_ = device_.lostInput();
    // A drain that could not write has ended the recording already: then
    // the device is just closed.
    if (!state_.Recorder.Apply(event))
        state_.Recorder.Apply(RecorderEvent::InputClosed);
    if (!pendingWriteError_.empty())
        FinishAfterWriteError();
}

void WRecord::DrainCompleteBuffers() {
    std::array<int, CaptureBufferCount> complete{};
    std::size_t count = 0;
    for (int i = 0; i < BufferCount; ++i)
        if (IsComplete(i))
            complete[count++] = i;
    // Block numbers follow the order of capture, also across a loop wrap.
    std::sort(complete.begin(), complete.begin() + static_cast<std::ptrdiff_t>(count),
              [this](int a, int b) {
                  return headers_[static_cast<std::size_t>(a)].user <
                         headers_[static_cast<std::size_t>(b)].user;
              });

    // Right after the half that completed the loop, the buffers in hand carry
    // the numbers 1, 2, ...: they go to the start of the file, as each Block
    // is written at the place its number gives.
    const auto kept = [this](int index) { return !skipped_[static_cast<std::size_t>(index)]; };
    const auto lastKept = std::find_if(std::make_reverse_iterator(complete.begin() + count),
                                       std::make_reverse_iterator(complete.begin()), kept);
    for (std::size_t n = 0; n < count; ++n) {
        const int index = complete[n];
        if (!analysed_[static_cast<std::size_t>(index)])
            CorrectAndStore(index);
        if (!kept(index))
            continue;
        if (state_.Recorder.IsRecording())
            WriteRun(index, 1, &complete[n] == &*lastKept);
        state_.CapturedBlocks =
            std::max(state_.CapturedBlocks, headers_[static_cast<std::size_t>(index)].user);
    }
}

void WRecord::ReleaseDevice() {
    device_.reset();
    for (WaveHeader& header : headers_)
        if (header.prepared)
            device_.unprepare(header);
    device_.close();
}

void WRecord::CaptureTick() {
    if (!state_.Recorder.InputOpen())
        return;

    // The newest kept Block counts the recording; while paused the newest
    // skipped one moves the meters.
    int newestKept = -1;
    int newestSkipped = -1;
    for (int i = 0; i < BufferCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        bufferDone_[slot] = IsComplete(i);
        if (!bufferDone_[slot])
            continue;
        std::uint32_t& newestSeen = skipped_[slot] ? pausedNewest_ : state_.CapturedBlocks;
        if (headers_[slot].user > newestSeen) {
            newestSeen = headers_[slot].user;
            (skipped_[slot] ? newestSkipped : newestKept) = i;
        }
    }
    // After a loop wrap the newest buffer may carry a new number although it
    // was analysed before; it is corrected only once.
    for (const int newest : {newestKept, newestSkipped})
        if (newest >= 0 && !analysed_[static_cast<std::size_t>(newest)])
            AnalyseNewest(newest);

    const auto halfDone = [this](int half) {
        const auto first = bufferDone_.begin() + FirstBuffer(half);
        return std::all_of(first, first + BuffersPerHalf, [](bool done) { return done; });
    };
    const bool firstDone = halfDone(0);
    const bool secondDone = halfDone(1);
    if (firstDone && secondDone) {
        // After a late tick both halves can be complete; the one captured
        // first (the lower Block numbers) goes to the file first.
        const bool firstIsOlder = headers_[0].user < headers_[BlocksPerHalf].user;
        FlushHalf(firstIsOlder ? Half::First : Half::Second);
        FlushHalf(firstIsOlder ? Half::Second : Half::First);
    } else if (firstDone) {
        FlushHalf(Half::First);
    } else if (secondDone) {
        FlushHalf(Half::Second);
    }

    if (!pendingWriteError_.empty())
        FinishAfterWriteError();
}

void WRecord::AnalyseNewest(int index) {
    CorrectAndStore(index);
    MeasureBlockMeans(state_, BufferData(index));
    if (state_.Recorder.IsRecording() && !skipped_[static_cast<std::size_t>(index)]) {
        state_.BlocksShown = state_.CapturedBlocks;
        view_.BlockRecorded();
    }
    if (!state_.IsMinimised)
        view_.DrawMeters();
}

void WRecord::CorrectAndStore(int index) {
    std::uint8_t* block = BufferData(index);
    CorrectBlock(state_, block);
    if (skipped_[static_cast<std::size_t>(index)])
        ScanBlockPeaks(state_, block);
    else
        StoreBlockPeaks(state_, block, headers_[static_cast<std::size_t>(index)].user);
    analysed_[static_cast<std::size_t>(index)] = true;
}

void WRecord::FlushHalf(Half half) {
    const int first = FirstBuffer(half == Half::First ? 0 : 1);
    if (state_.Recorder.IsRecording() && !state_.CaptureFileName.empty()) {
        for (int i = first; i < first + BuffersPerHalf; ++i)
            if (!analysed_[static_cast<std::size_t>(i)])
                CorrectAndStore(i);
        // After the half that completed the loop the count starts again.
        const KeptWrite written = WriteKeptBuffers(first);
        if (written == KeptWrite::Wrapped)
            state_.HalvesWritten = state_.LoopHalves;
        else if (written == KeptWrite::Written)
            state_.HalvesWritten = state_.LoopMode && state_.HalvesWritten == state_.LoopHalves
                                       ? 1
                                       : state_.HalvesWritten + 1;
    }

    for (int i = first; i < first + BuffersPerHalf; ++i)
        QueueCaptureBuffer(i);
    device_.start();
}

WRecord::KeptWrite WRecord::WriteKeptBuffers(int first) {
    const std::uint32_t loopEnd = state_.LoopMode ? LoopBlocks(state_) : 0;
    const auto user = [this](int i) { return headers_[static_cast<std::size_t>(i)].user; };
    const int end = first + BuffersPerHalf;
    KeptWrite written = KeptWrite::None;
    for (int i = first; i < end;) {
        if (skipped_[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        int count = 1;
        while (i + count < end && !skipped_[static_cast<std::size_t>(i + count)] &&
               user(i + count) == user(i + count - 1) + 1 && user(i + count - 1) != loopEnd)
            ++count;
        const bool endsLoop = user(i + count - 1) == loopEnd;
        if (endsLoop)
            state_.LoopWrapped = true;
        // On the disk within seconds: a power cut loses at most the halves
        // still in the ring.
        WriteRun(i, count, true);
        if (endsLoop)
            WrapLoop();
        written = endsLoop ? KeptWrite::Wrapped : std::max(written, KeptWrite::Written);
        i += count;
    }
    return written;
}

void WRecord::WrapLoop() {
    const std::uint32_t loopEnd = LoopBlocks(state_);
    for (int i = 0; i < BufferCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const std::uint32_t oldNumber = headers_[slot].user;
        if (oldNumber <= loopEnd)
            continue;
        headers_[slot].user = oldNumber - loopEnd;
        // A buffer analysed under its old number keeps its peaks with it.
        if (analysed_[slot] && !skipped_[slot])
            MovePeaks(state_.BlockPeakTables, oldNumber, headers_[slot].user);
    }
    state_.QueuedBlocks -= std::min(state_.QueuedBlocks, loopEnd);
    state_.CapturedBlocks = 0;
    for (std::uint32_t* paused : {&pausedNewest_, &keptNewest_})
        *paused -= std::min(*paused, loopEnd);
}

void WRecord::PauseCapture() {
    if (state_.Recorder.Phase() != RecorderPhase::Recording ||
        !state_.Recorder.Apply(RecorderEvent::PauseBegun))
        return;
    // The device fills its buffers in the order of their numbers: every
    // Block up to the newest complete one was captured before now.
    keptNewest_ = 0;
    for (int i = 0; i < BufferCount; ++i)
        if (IsComplete(i) && !skipped_[static_cast<std::size_t>(i)])
            keptNewest_ = std::max(keptNewest_, headers_[static_cast<std::size_t>(i)].user);
    pausedNewest_ = keptNewest_;
    for (std::size_t slot = 0; slot < CaptureBufferCount; ++slot)
        if (headers_[slot].user > keptNewest_)
            skipped_[slot] = true;
}

void WRecord::ResumeCapture() {
    if (!state_.Recorder.Apply(RecorderEvent::Resumed))
        return;
    std::uint32_t newestPaused = pausedNewest_;
    for (int i = 0; i < BufferCount; ++i)
        if (IsComplete(i) && skipped_[static_cast<std::size_t>(i)])
            newestPaused = std::max(newestPaused, headers_[static_cast<std::size_t>(i)].user);
    // The Block being filled now began during the Pause: the first kept one
    // is the one after it (or the next queued, when none is queued yet).
    const std::uint32_t firstKept = std::min(newestPaused + 2, state_.QueuedBlocks + 1);
    const std::uint32_t shift = firstKept - (keptNewest_ + 1);
    for (std::size_t slot = 0; slot < CaptureBufferCount; ++slot) {
        if (!skipped_[slot])
            continue;
        WaveHeader& header = headers_[slot];
        if (header.user >= firstKept) {
            header.user -= shift;
            skipped_[slot] = false;
        } else {
            // Never newest and never written.
            header.user = 0;
        }
    }
    state_.QueuedBlocks -= shift;
    pausedNewest_ = 0;
}

void WRecord::KeepRingPositionIn(std::unique_ptr<Stream> ringFile) {
    ringFile_ = std::move(ringFile);
    if (!ringFile_)
        return;
    ringCapture_ = state_.AudioStream ? state_.AudioStream->identity().value_or(FileIdentity{})
                                      : FileIdentity{};
    WriteRingPosition(*ringFile_, {ringCapture_, 0, false});
}

void WRecord::WriteRun(int index, int count, bool toDisk) {
    // A failed write ended the recording: nothing more goes to the file.
    if (!state_.Recorder.IsRecording())
        return;
    const std::int64_t place =
        std::int64_t{headers_[static_cast<std::size_t>(index)].user - 1} * BlockBytes;
    WriteCapture(BufferData(index), static_cast<std::size_t>(count) * BlockBytes, toDisk, place);
}

void WRecord::WriteCapture(const std::uint8_t* data, std::size_t size, bool toDisk,
                           std::int64_t place) {
    if (!state_.AudioStream)
        return;
    try {
        if (state_.AudioStream->position() != place)
            state_.AudioStream->seek(place);
        state_.AudioStream->write(data, size);
        if (toDisk)
            state_.AudioStream->sync();
        // After the audio is on the disk: the record never points past it.
        if (toDisk && ringFile_)
            WriteRingPosition(
                *ringFile_,
                {ringCapture_, BlocksInBytes(state_.AudioStream->position()), state_.LoopWrapped});
    } catch (const FileError& error) {
        // Nothing more goes to the file; the rest of this call carries on as
        // monitoring and the error is shown once the state is settled.
        state_.Recorder.Apply(RecorderEvent::WriteFailed);
        pendingWriteError_ = error.what();
    }
}

void WRecord::FinishAfterWriteError() {
    const std::string text = std::move(pendingWriteError_);
    pendingWriteError_.clear();
    state_.BlocksShown = state_.CapturedBlocks;
    try {
        state_.LengthBlocks = BlocksInBytes(state_.AudioStream->size());
    } catch (const FileError&) {
        // The length stays as it was; the message below names the failure.
    }
    // The device opened with the recording and counts on while monitoring.
    if (state_.Recorder.InputOpen())
        recordingLoss_ = device_.lostInput();
    view_.RecordingEnded();
    dialogs_.message(text);
}

} // namespace tovrik
