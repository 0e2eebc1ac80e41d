// The recording session over the capture engine: commands, device watch and
// automatic stops.
#include "recorder/capture/RecordingSession.h"

#include "recorder/capture/InputLossReport.h"
#include "recorder/capture/Operations.h"
#include "recorder/capture/RecorderStatus.h"
#include "recorder/core/CaptureOrder.h"
#include "recorder/core/CaptureRing.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/RecoveredCapture.h"
#include "recorder/core/WorkFiles.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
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

bool RecordingSession::Pause() {
    if (state_.Recorder.Phase() != RecorderPhase::Recording)
        return false;
    capture_.PauseCapture();
    return state_.Recorder.IsPaused();
}

bool RecordingSession::Resume() {
    if (!state_.Recorder.IsPaused())
        return false;
    capture_.ResumeCapture();
    return state_.Recorder.Phase() == RecorderPhase::Recording;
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

void RecordingSession::FollowReorderedFile(const std::string& path) {
    std::unique_ptr<Stream> copy;
    try {
        copy =
            std::make_unique<FileStream>(path, FileStream::Mode::Read, FileStream::Links::Refuse);
    } catch (const FileError&) {
        // The open file still holds the recording, in its own order.
        return;
    }
    // The kept copy starts at the oldest Block; the peaks move with their
    // Blocks.
    const std::uint32_t newest = std::min(state_.BlocksShown, state_.LengthBlocks);
    PeakTables& peaks = state_.BlockPeakTables;
    if (peaks.size() > state_.LengthBlocks)
        std::rotate(peaks.begin() + 1, peaks.begin() + 1 + newest,
                    peaks.begin() + 1 + state_.LengthBlocks);
    state_.AudioStream = std::move(copy);
    state_.LengthBlocks = BlocksInBytes(state_.AudioStream->size());
    state_.BlocksShown = state_.LengthBlocks;
    state_.CapturedBlocks = state_.LengthBlocks;
    state_.LoopWrapped = false;
}

bool RecordingSession::CaptureFileLost() const {
    const std::optional<FileIdentity> held =
        state_.AudioStream ? state_.AudioStream->identity() : std::nullopt;
    // The name's own file, not a link's target: a link put in its place is
    // another file. Deleted, the name leads nowhere.
    return held && IdentityOfName(state_.CaptureFileName) != held;
}

std::string RecordingSession::KeepLostCapture() {
    const std::string lost = "录音文件 " + state_.CaptureFileName + " 已被删除或替换，录音已停止。";
    if (state_.LengthBlocks == 0)
        return lost;
    // A work folder removed with the file is made again, for the user alone.
    ::mkdir(state_.WorkFolder.c_str(), 0700);
    std::vector<CaptureSpan> order;
    for (const CaptureSpan& span :
         CaptureOrder(state_.LengthBlocks, state_.LoopMode, state_.BlocksShown))
        if (span.Blocks > 0)
            order.push_back(span);
    const std::string risk = WorkFolderRisk(state_.WorkFolder);
    const KeptCapture kept = risk.empty() ? KeepHeldCapture(*state_.AudioStream, order,
                                                            state_.WorkFolder, std::time(nullptr))
                                          : KeptCapture{{}, state_.WorkFolder + ": " + risk};
    if (kept.Path.empty())
        return lost + "无法保存录音：" + kept.Error + "。关闭程序前仍可用“另存为”保存录音。";
    state_.CaptureFileName = kept.Path;
    if (kept.Reordered)
        FollowReorderedFile(kept.Path);
    return lost + "录音已保存在 " + kept.Path + "。";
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
    if (device_.aheadOfClock()) {
        report.RecordingEnded = Stop();
        // The frames it had no buffer for are no input lost: they were
        // never real time.
        capture_.TakeRecordingLoss();
        report.StopReason =
            "录音输入送来的声音比实时更快（设备没有时钟，或输入已结束），录音已停止。";
        return report;
    }
    if (CaptureFileLost()) {
        report.RecordingEnded = Stop();
        report.StopReason = KeepLostCapture();
        return report;
    }
    if (ComputeSecondsLeft(report.FreeBytes) < 100) {
        report.RecordingEnded = Stop();
        report.StopReason = std::string("There is no space on drive ") + state_.ProgramDrive;
        return report;
    }
    // While paused the queued numbers run on for input that is not kept.
    if (!state_.Recorder.IsPaused() && state_.QueuedBlocks >= MaxRecordingBlocks) {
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
