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
    // the numbers 1, 2, ...: they belong at the start of the file, where the
    // next half would have gone, so that a Block's number stays its position.
    if (state_.Recorder.IsRecording() && state_.LoopMode &&
        state_.HalvesWritten == state_.LoopHalves && state_.AudioStream && count > 0)
        state_.AudioStream->seek(0);

    for (std::size_t n = 0; n < count; ++n) {
        const int index = complete[n];
        if (!analysed_[static_cast<std::size_t>(index)])
            CorrectAndStore(index);
        if (state_.Recorder.IsRecording())
            WriteCapture(BufferData(index), BlockBytes, n + 1 == count);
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

    int newest = -1;
    for (int i = 0; i < BufferCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        bufferDone_[slot] = IsComplete(i);
        if (bufferDone_[slot] && headers_[slot].user > state_.CapturedBlocks) {
            state_.CapturedBlocks = headers_[slot].user;
            newest = i;
        }
    }
    // After a loop wrap the newest buffer may carry a new number although it
    // was analysed before; it is corrected only once.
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
    if (state_.Recorder.IsRecording()) {
        state_.BlocksShown = state_.CapturedBlocks;
        view_.BlockRecorded();
    }
    if (!state_.IsMinimised)
        view_.DrawMeters();
}

void WRecord::CorrectAndStore(int index) {
    std::uint8_t* block = BufferData(index);
    CorrectBlock(state_, block);
    StoreBlockPeaks(state_, block, headers_[static_cast<std::size_t>(index)].user);
    analysed_[static_cast<std::size_t>(index)] = true;
}

void WRecord::FlushHalf(Half half) {
    const int halfIndex = half == Half::First ? 0 : 1;
    const int first = FirstBuffer(halfIndex);
    if (state_.Recorder.IsRecording() && !state_.CaptureFileName.empty()) {
        ++state_.HalvesWritten;
        for (int i = first; i < first + BuffersPerHalf; ++i)
            if (!analysed_[static_cast<std::size_t>(i)])
                CorrectAndStore(i);
        if (state_.LoopMode) {
            if (state_.HalvesWritten == state_.LoopHalves) {
                // This half completes the loop: the half being filled now is
                // the first of the next pass and takes the numbers 1..20.
                state_.QueuedBlocks = 0;
                state_.CapturedBlocks = 0;
                state_.LoopWrapped = true;
                RenumberHalf(half == Half::First ? Half::Second : Half::First);
            } else if (state_.HalvesWritten == state_.LoopHalves + 1) {
                state_.HalvesWritten = 1;
                if (state_.AudioStream)
                    state_.AudioStream->seek(0);
            }
        }
        // On the disk within seconds: a power cut loses at most the halves
        // still in the ring.
        WriteCapture(BufferData(first), HalfBufferBytes, true);
    }

    for (int i = first; i < first + BuffersPerHalf; ++i)
        QueueCaptureBuffer(i);
    device_.start();
}

void WRecord::RenumberHalf(Half half) {
    const int first = FirstBuffer(half == Half::First ? 0 : 1);
    for (int i = first; i < first + BuffersPerHalf; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const std::uint32_t oldNumber = headers_[slot].user;
        headers_[slot].user = ++state_.QueuedBlocks;
        // A buffer analysed under its old number keeps its peaks with it.
        if (analysed_[slot] && state_.Recorder.IsRecording())
            MovePeaks(state_.BlockPeakTables, oldNumber, headers_[slot].user);
    }
}

void WRecord::KeepRingPositionIn(std::unique_ptr<Stream> ringFile) {
    ringFile_ = std::move(ringFile);
    if (!ringFile_)
        return;
    ringCapture_ = state_.AudioStream ? state_.AudioStream->identity().value_or(FileIdentity{})
                                      : FileIdentity{};
    WriteRingPosition(*ringFile_, {ringCapture_, 0, false});
}

void WRecord::WriteCapture(const std::uint8_t* data, std::size_t size, bool toDisk) {
    if (!state_.AudioStream)
        return;
    try {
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
