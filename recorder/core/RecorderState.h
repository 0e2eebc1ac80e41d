// The recorder's lifecycle: no device, monitoring, recording, paused, stopping, and
// the one table of the moves between them. Moved by the capture engine
// (WRecord) and the recording session; read by the recorder window, its
// drawing and the analysis.
#pragma once

namespace tovrik {

enum class RecorderPhase {
    NoDevice,   // the input device is closed
    Monitoring, // the input is open for the meters; nothing goes to a file
    Recording,  // the input is open and goes to the capture file
    Paused,     // a recording is under way, but the input is not kept meanwhile
    Stopping,   // Stop closed the input and the capture file is being followed
};

// What happens to the recorder; each event moves the phase by the table in
// RecorderState.cpp.
enum class RecorderEvent {
    InputOpened,      // the device opened
    RecordingStarted, // Record has a fresh capture file and an open device
    InputClosed,      // the device closed (or was lost): a recording ends with it
    StopBegun,        // Stop drained the last buffers and closed the device
    StopFinished,     // the capture file's length is known; the device reopens next
    WriteFailed,      // the capture file cannot be written; the input stays open
    PauseBegun,       // Pause: the input from now on is not kept
    Resumed,          // Resume: the input goes on into the same capture file
};

class RecorderState {
public:
    RecorderPhase Phase() const { return phase_; }

    // Moves the phase as the event says. An event that has no move from the
    // current phase changes nothing and returns false.
    bool Apply(RecorderEvent event);

    // A recording is under way, running or paused: it has the capture file.
    bool IsRecording() const {
        return phase_ == RecorderPhase::Recording || phase_ == RecorderPhase::Paused;
    }
    bool IsPaused() const { return phase_ == RecorderPhase::Paused; }
    // The input device is open: the meters move.
    bool InputOpen() const { return phase_ == RecorderPhase::Monitoring || IsRecording(); }
    // Neither recording nor finishing a Stop: the commands that replace or
    // read the recording (Record, Edit, Save As, closing) may run.
    bool Idle() const {
        return phase_ == RecorderPhase::NoDevice || phase_ == RecorderPhase::Monitoring;
    }

private:
    RecorderPhase phase_ = RecorderPhase::NoDevice;
};

} // namespace tovrik
