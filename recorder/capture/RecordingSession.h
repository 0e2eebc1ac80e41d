// The recording session without a window: Record, Stop, the watch of the
// input device, the disk-space and 10-hour stops and the growth of the time
// bar, over the capture engine WRecord. TFormMain's handlers call it and copy
// what it reports into their controls; the capture tests drive it directly.
#pragma once

#include "recorder/capture/WRecord.h"
#include "recorder/core/global.h"
#include "recorder/export/SaveJob.h"
#include "recorder/platform/Dialogs.h"
#include "recorder/platform/System.h"
#include "recorder/platform/WaveIn.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovrik {

// How a Record command ended.
enum class RecordStart {
    NoDevice,   // no input device: "No Audio Device Selected" was said, nothing changed
    NotStarted, // the capture file or the device failed (said); monitoring again
    Started,
};

// What one status tick found, for the window to show.
struct StatusReport {
    // An input device is selected (DeviceName not empty) after the watch;
    // without one nothing below was looked at.
    bool DeviceSelected = false;
    // Free bytes of the work folder's filesystem, where the capture file
    // grows; read while a device is selected.
    std::int64_t FreeBytes = 0;
    // A recording ran when the tick looked; ElapsedText was brought up to date.
    bool Recording = false;
    // The recording ended during this tick: its device was lost, the disk is
    // nearly full or 10 hours are queued. The counters follow the capture
    // file as after Stop.
    bool RecordingEnded = false;
    // What to say after the end's loss report ("There is no space on drive
    // ...", "Recording was stopped", the lost input's time, that the input
    // ran ahead of the clock, that the capture file was lost and where it was
    // kept).
    std::string StopReason;
    // The time bar's scale grew one step (TimeScaleMinutes).
    bool TimeScaleGrew = false;
    // All halves of the loop ring have been written (HalvesWritten =
    // LoopHalves): the time bar shows the completed ring.
    bool LoopCompleted = false;
};

class RecordingSession {
public:
    // view learns of a lost device (ShowDeviceName); letMessagesRun runs the
    // pending window messages between closing and reopening the device, as
    // the device asks.
    RecordingSession(SharedState& state, WRecord& capture, WaveIn& device, System& machine,
                     CaptureView& view, std::function<void()> letMessagesRun);

    // The Record command, saying its failures through dialogs. Without a
    // selected device it first looks for device 0 as the status tick would,
    // so a device the first tick has not opened yet records at once; with
    // none "No Audio Device Selected". Otherwise frees AudioStream, closes the
    // capture, creates the capture file "Tovrik.raw" anew (never through a
    // link, a recovered recording left alone; the recording in it counts as
    // unsaved from then on), and reopens the device; the
    // recording runs when the device opened. A capture file that cannot be
    // created is said, AudioStream stays empty, LengthBlocks 0, and the device
    // monitors again.
    RecordStart Record(Dialogs& dialogs);
    // The Stop command: closes the capture (draining the completed buffers
    // into the file), lets messages run, makes BlocksShown and LengthBlocks
    // follow the capture file and reopens the device for monitoring. False
    // when no recording ran. The input the recording lost is left for
    // InputLossReport.
    bool Stop();
    // Pause and Resume of a running recording (WRecord::PauseCapture,
    // ResumeCapture); the elapsed time and the time bar hold meanwhile. False
    // when there was nothing to pause or resume.
    bool Pause();
    bool Resume();
    // The text telling how much input the recording that ended last lost,
    // once; empty when it lost nothing.
    std::string InputLossReport();

    // The status timer's session jobs: watches device 0 (a lost device closes
    // the capture and ends a recording as Stop does, saying when; while no
    // recording runs, a device whose name differs from DeviceName is opened,
    // while one runs, a new name is only shown), updates the DC
    // averages, and for a running recording brings ElapsedText up to date,
    // stops a recording that cannot be trusted (its input runs ahead of the
    // clock, its capture file is no longer at its name: the recording is then
    // kept from the open file under a name of its own and becomes it),
    // applies the disk-space and 10-hour stops and grows the time scale.
    StatusReport StatusTick();

    // The process is about to end: a running recording stops as Stop stops
    // it (its last Blocks drained into the capture file and on the disk, the
    // counters following the file), without letting messages run and without
    // reopening the device. True when that stopped a recording.
    bool StopForExit();

    // The whole recording as captured, oldest audio first, as runs of the
    // capture file: document Blocks 1..LengthBlocks for a save.
    std::vector<SourceRun> RecordingRuns() const;

private:
    // Opens device 0 when its product name differs from DeviceName.
    void FollowFirstDevice();
    // During a recording: shows device 0's name when the system renamed it
    // (a sound server moved the stream to another source), without reopening.
    void FollowDeviceName();
    // Closes the capture of a device that is gone; true when that ended a
    // recording.
    bool CloseLostDevice();
    // What a stop does once the capture is closed: the counters follow the file.
    void FollowCaptureFile();
    // The recording was kept as a copy in capture order at `path`: the stream,
    // counters and peaks follow that copy.
    void FollowReorderedFile(const std::string& path);
    // The capture file's name no longer leads to the file the stream holds.
    bool CaptureFileLost() const;
    // Keeps the stopped recording of a lost capture file (KeepHeldCapture);
    // returns what to say.
    std::string KeepLostCapture();

    SharedState& state_;
    WRecord& capture_;
    WaveIn& device_;
    System& machine_;
    CaptureView& view_;
    std::function<void()> letMessagesRun_;
};

} // namespace tovrik
