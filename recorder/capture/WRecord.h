// The capture engine (unit WRecord): wave-input device 0, the 40-buffer capture
// ring and its halves written to the capture file. Used by the recording
// session (RecordingSession) and TFormMain.
#pragma once

#include "recorder/core/global.h"
#include "recorder/platform/Dialogs.h"
#include "recorder/platform/WaveIn.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tovrik {

// What the capture engine hands to the recorder window.
class CaptureView {
public:
    virtual ~CaptureView() = default;
    // DeviceName after every open attempt: the input-device box and panel 0.
    virtual void ShowDeviceName(const std::string& name) = 0;
    // A newest Block was analysed while recording: chart history and time mark.
    virtual void BlockRecorded() = 0;
    // A newest Block was analysed and the window is not minimised.
    virtual void DrawMeters() = 0;
    // The engine ended the recording by itself because the capture file could
    // not be written; the recorder, BlocksShown and LengthBlocks are already set
    // as the Stop command sets them, and the error has been reported.
    virtual void RecordingEnded() {}
};

// The capture engine: 40 one-Block buffers queued on wave-input device 0,
// polled every 100 ms; full ring halves go to AudioStream while recording,
// as a ring of LoopHalves halves in loop mode. Complete buffers are always
// written in the order they were captured, also when ticks come late.
class WRecord {
public:
    WRecord(SharedState& state, WaveIn& device, Dialogs& dialogs, CaptureView& view);
    // Releases the device if it is still open; nothing more is written.
    ~WRecord();
    WRecord(const WRecord&) = delete;
    WRecord& operator=(const WRecord&) = delete;

    void AllocateCaptureBuffers();
    // Reads the capabilities of device 0 into InputCaps.
    void ReadInputCaps();
    // Opens device 0 and starts capturing unless it is open already. A failed
    // open is reported once: not again while its message is on screen, and
    // not again until the device has opened or its name has changed.
    void OpenCapture();
    // Drains the complete buffers (into the file while recording), closes the
    // device and ends the recording.
    void CloseCapture();
    // The same for the Stop command: the recorder is then stopping until the
    // session has followed the capture file.
    void StopCapture();
    void CaptureTick();
    // Pause: the Blocks complete now stay in the recording, the input from
    // then on goes to the meters only. The complete Blocks still in the ring
    // reach the file as usual.
    void PauseCapture();
    // Resume: the recording goes on in the same capture file with the first
    // Block that began after now, numbered straight after the last Block
    // kept before the Pause.
    void ResumeCapture();

    // From now on, each write of the capture file that reaches the disk
    // also records in `ringFile` where the ring stands (RingPosition), for
    // the capture file AudioStream is on now; an empty one records nothing
    // (continuous mode). The first record is written at once. Throws
    // FileError.
    void KeepRingPositionIn(std::unique_ptr<Stream> ringFile);

    const WaveInCaps& InputCaps() const { return inputCaps_; }
    // The input lost during the recording that ended last, once: empty
    // afterwards and after a recording that lost nothing.
    InputLoss TakeRecordingLoss() { return std::exchange(recordingLoss_, InputLoss{}); }

private:
    enum class Half { First, Second };
    // What the write of a flushed half did: nothing kept, written, or written
    // up to the loop ring's end and wrapped.
    enum class KeptWrite { None, Written, Wrapped };

    void QueueCaptureBuffer(int index);
    void FlushHalf(Half half);
    // Writes the kept buffers of one flushed half in runs of consecutive
    // Blocks; a loop ring wraps after its last Block.
    KeptWrite WriteKeptBuffers(int first);
    // `count` buffers from `index` on, at the place of their Block numbers.
    void WriteRun(int index, int count, bool toDisk);
    // The loop ring's last Block is written: the Blocks after it take the
    // numbers 1, 2, ... of the next pass.
    void WrapLoop();
    void AnalyseNewest(int index);
    void CorrectAndStore(int index);
    // Closes as CloseCapture does, moving the recorder by `event`.
    void CloseDevice(RecorderEvent event);
    void DrainCompleteBuffers();
    void ReleaseDevice();
    void ReportOpenFailure(MmResult result);
    // Writes to the capture file at byte `place`; with toDisk it also waits
    // until what was written is on the disk.
    void WriteCapture(const std::uint8_t* data, std::size_t size, bool toDisk, std::int64_t place);
    void FinishAfterWriteError();
    bool IsComplete(int index) const;
    std::uint8_t* BufferData(int index);

    SharedState& state_;
    WaveIn& device_;
    Dialogs& dialogs_;
    CaptureView& view_;
    WaveInCaps inputCaps_;
    std::array<WaveHeader, CaptureBufferCount> headers_;
    // Block numbers stay in the headers' user field; this tells which of the
    // complete buffers were already DC-corrected and analysed.
    std::array<bool, CaptureBufferCount> analysed_{};
    std::array<bool, CaptureBufferCount> bufferDone_{};
    // Input captured while paused: it moves the meters and never reaches the
    // file.
    std::array<bool, CaptureBufferCount> skipped_{};
    // While paused: the newest Block number captured meanwhile, and the
    // newest Block kept before the Pause.
    std::uint32_t pausedNewest_ = 0;
    std::uint32_t keptNewest_ = 0;

    // Open failures: a message box is on screen, and for which device name the
    // failure has been reported since the last successful open.
    bool showingOpenFailure_ = false;
    bool openFailureReported_ = false;
    std::string failedDeviceName_;

    // A write to the capture file failed during this call; shown once the
    // engine's state is settled.
    std::string pendingWriteError_;

    InputLoss recordingLoss_;

    // Where the ring of the capture file stands, for a crash's recovery.
    std::unique_ptr<Stream> ringFile_;
    FileIdentity ringCapture_;
};

} // namespace tovrik
