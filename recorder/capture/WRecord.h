#pragma once

#include "recorder/core/global.h"
#include "recorder/platform/Dialogs.h"
#include "recorder/platform/WaveIn.h"

#include <array>
#include <string>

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
};

// The capture engine: 40 one-Block buffers queued on wave-input device 0,
// polled every 100 ms; full ring halves go to AudioStream while recording,
// as a ring of LoopHalves halves in loop mode.
class WRecord {
public:
    WRecord(SharedState& state, WaveIn& device, Dialogs& dialogs, CaptureView& view);
    ~WRecord();
    WRecord(const WRecord&) = delete;
    WRecord& operator=(const WRecord&) = delete;

    void AllocateCaptureBuffers();
    // Reads the capabilities of device 0 into InputCaps.
    void ReadInputCaps();
    void OpenCapture();
    void CloseCapture();
    void CaptureTick();

    const WaveInCaps& InputCaps() const { return inputCaps_; }

private:
    enum class Half { First, Second };

    void QueueCaptureBuffer(int index);
    void FlushHalf(Half half);
    void AnalyseSlot(int index, bool newest);

    SharedState& state_;
    WaveIn& device_;
    Dialogs& dialogs_;
    CaptureView& view_;
    WaveInCaps inputCaps_;
    std::array<WaveHeader, CaptureBufferCount> headers_;
    std::array<bool, CaptureBufferCount> bufferDone_{};
};

} // namespace tovrik
