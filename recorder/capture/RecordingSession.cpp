// The recording session over the capture engine: commands, device watch and
// automatic stops.
#include "recorder/capture/RecordingSession.h"

#include "recorder/capture/InputLossReport.h"
#include "recorder/capture/Operations.h"
#include "recorder/capture/RecorderStatus.h"
#include "recorder/core/CaptureOrder.h"
#include "recorder/core/CaptureRing.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/WorkFiles.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace tovrik {

RecordingSession::RecordingSession(SharedState& state, WRecord& capture, WaveIn& device,
                                   System& machine, CaptureView& view,
                                   std::function<void()> letMessagesRun)
    : state_(state), capture_(capture), device_(device), machine_(machine), view_(view),
      letMessagesRun_(std::move(letMessagesRun)) {}

RecordStart RecordingSession::Record(Dialogs& dialogs) {
    if (state_.Recorder.IsRecording())
        return RecordStart::Started;
    if (!state_.Recorder.Idle())
        return RecordStart::NotStarted;
    if (state_.DeviceName.empty() && device_.deviceCount() > 0)
        FollowFirstDevice();
    if (state_.DeviceName.empty()) {
        dialogs.message("No Audio Device Selected");
        return RecordStart::NoDevice;
    }
    state_.AudioStream.reset();
    capture_.CloseCapture();
    // The capture file is always "Tovrik.raw" again: CaptureFileName may
    // name a recovered recording, which a new recording must leave alone.
    SetWorkFileNames(state_);
    std::error_code ignored;
    std::filesystem::remove(state_.CaptureFileName, ignored);
    state_.RecordingUnsaved = true;
    state_.BlocksShown = 0;
    state_.LoopWrapped = false;

    const std::string ringFile =
        (std::filesystem::path(state_.WorkFolder) / RingFileTitle).string();
    std::filesystem::remove(ringFile, ignored);

    try {
        // New, after the removal above: a link or pipe put in its place is
        // neither followed nor reused.
        state_.AudioStream = std::make_unique<FileStream>(
            state_.CaptureFileName, FileStream::Mode::CreateNew, FileStream::Links::Refuse);
        // A loop writes the file as a ring: where it stands is kept beside
        // it, so that a crash's recovery can put it in order.
        capture_.KeepRingPositionIn(
            state_.LoopMode ? std::make_unique<FileStream>(ringFile, FileStream::Mode::CreateNew,
                                                           FileStream::Links::Refuse)
                            : nullptr);
    } catch (const FileError& error) {
        state_.AudioStream.reset();
        dialogs.message(error.what());
        capture_.OpenCapture();
        // No stream holds a recording now, whatever the open assumes.
        state_.LengthBlocks = 0;
        return RecordStart::NotStarted;
    }
    capture_.OpenCapture();
    // Without an open device nothing would be captured: the recording does
    // not start, and the device's error was shown by the open.
    return state_.Recorder.Apply(RecorderEvent::RecordingStarted) ? RecordStart::Started
                                                                  : RecordStart::NotStarted;
}

bool RecordingSession::Stop() {
    if (!state_.Recorder.IsRecording())
        return false;
    capture_.StopCapture();
    // Unless a failed write of the last buffers ended the recording (and
    // said so), the recorder is stopping: while messages run, a Record, a
    // second Stop or a status tick finds it so and leaves it alone.
    if (state_.Recorder.Phase() == RecorderPhase::Stopping) {
        if (letMessagesRun_)
            letMessagesRun_();
        FollowCaptureFile();
        state_.Recorder.Apply(RecorderEvent::StopFinished);
    }
    capture_.OpenCapture();
    return true;
}

std::string RecordingSession::InputLossReport() {
    return InputLossMessage(capture_.TakeRecordingLoss());
}

void RecordingSession::FollowCaptureFile() {
    state_.BlocksShown = state_.CapturedBlocks;
    state_.LengthBlocks = state_.AudioStream ? BlocksInBytes(state_.AudioStream->size()) : 0;
}

void RecordingSession::FollowFirstDevice() {
    capture_.ReadInputCaps();
    if (capture_.InputCaps().productName == state_.DeviceName)
        return;
    capture_.CloseCapture();
    if (letMessagesRun_)
        letMessagesRun_();
    capture_.OpenCapture();
}

void RecordingSession::FollowDeviceName() {
    capture_.ReadInputCaps();
    const std::string& name = capture_.InputCaps().productName;
    if (name.empty() || name == state_.DeviceName)
        return;
    state_.DeviceName = name;
    view_.ShowDeviceName(name);
}

bool RecordingSession::CloseLostDevice() {
    const bool wasRecording = state_.Recorder.IsRecording();
    capture_.CloseCapture();
    if (wasRecording)
        FollowCaptureFile();
    state_.DeviceName.clear();
    view_.ShowDeviceName(state_.DeviceName);
    return wasRecording;
}

StatusReport RecordingSession::StatusTick() {
    StatusReport report;
    // A Stop that lets messages run has the device closed and reopens it
    // itself; the tick after it looks again.
    if (state_.Recorder.Phase() == RecorderPhase::Stopping)
        return report;
    const unsigned deviceCount = device_.deviceCount();
    if (deviceCount == 0 && state_.Recorder.InputOpen()) {
        report.RecordingEnded = CloseLostDevice();
        if (report.RecordingEnded)
            report.StopReason = InputLostMessage(FormatElapsed(state_));
    }
    if (state_.Recorder.IsRecording())
        FollowDeviceName();
    else if (deviceCount > 0)
        FollowFirstDevice();
    report.DeviceSelected = !state_.DeviceName.empty();
    if (!report.DeviceSelected)
        return report;

    UpdateDcAverages(state_);
    report.FreeBytes = machine_.freeBytes(state_.WorkFolder);
    report.Recording = state_.Recorder.IsRecording();
    if (!report.Recording)
        return report;
    state_.ElapsedText = FormatElapsed(state_);
    if (ComputeSecondsLeft(report.FreeBytes) < 100) {
        report.RecordingEnded = Stop();
        report.StopReason = std::string("There is no space on drive ") + state_.ProgramDrive;
        return report;
    }
    if (state_.QueuedBlocks >= MaxRecordingBlocks) {
        report.RecordingEnded = Stop();
        report.StopReason = "Recording was stopped";
    }
    if (state_.Recorder.IsRecording() && TimeScaleShouldGrow(state_)) {
        state_.TimeScaleMinutes = NextTimeScale(state_.TimeScaleMinutes);
        report.TimeScaleGrew = true;
    }
    report.LoopCompleted = state_.HalvesWritten == state_.LoopHalves;
    return report;
}

bool RecordingSession::StopForExit() {
    if (!state_.Recorder.IsRecording())
        return false;
    capture_.CloseCapture();
    FollowCaptureFile();
    return true;
}

std::vector<SourceRun> RecordingSession::RecordingRuns() const {
    std::vector<SourceRun> runs;
    std::uint32_t documentBlock = 1;
    for (const CaptureSpan& span :
         CaptureOrder(state_.LengthBlocks, state_.LoopMode, state_.BlocksShown)) {
        if (span.Blocks > 0)
            runs.push_back({state_.AudioStream.get(), state_.CaptureFileName, documentBlock,
                            span.Blocks, std::int64_t{span.FirstBlock - 1} * BlockBytes});
        documentBlock += span.Blocks;
    }
    return runs;
}

} // namespace tovrik
