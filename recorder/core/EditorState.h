// The editor's lifecycle: closed, idle, playing, running a command, and
// closing (at once, or once the running command has ended), with the one
// table of the moves between them. Moved by the editor window and its
// playback engine (WPlay); read by the editor's commands, mouse and keys.
#pragma once

namespace tovrik {

enum class EditorPhase {
    Closed,            // the editor window is not shown
    Idle,              // shown and waiting for a command
    Playing,           // shown and playing the document
    RunningCommand,    // a long command or a save runs
    CloseAfterCommand, // a close came while a command ran; it waits for its end
    CloseDue,          // that command has ended: the next play tick closes
    Closing,           // the window is closing: playback stops, work files go
};

// What happens to the editor; each event moves the phase by the table in
// EditorState.cpp.
enum class EditorEvent {
    Opened,
    PlaybackStarted,
    PlaybackEnded,
    CommandStarted,
    CommandEnded,
    CloseResumed, // the close that waited for a command is taken up again
    CloseAsked,
    CloseFinished,
};

class EditorState {
public:
    EditorPhase Phase() const { return phase_; }

    // Moves the phase as the event says. An event that has no move from the
    // current phase changes nothing and returns false.
    bool Apply(EditorEvent event);

    // A command runs: the editor's other commands, playback, mouse and the
    // save settings are refused.
    bool EditorBusy() const {
        return phase_ == EditorPhase::RunningCommand || phase_ == EditorPhase::CloseAfterCommand;
    }
    bool IsPlaying() const { return phase_ == EditorPhase::Playing; }
    // Opened and not yet closing: the window lays itself out.
    bool Shown() const { return phase_ != EditorPhase::Closed && phase_ != EditorPhase::Closing; }
    // Shown and neither running a command nor closing: a command or a
    // playback may start.
    bool TakesCommands() const {
        return phase_ == EditorPhase::Idle || phase_ == EditorPhase::Playing;
    }

private:
    EditorPhase phase_ = EditorPhase::Closed;
};

} // namespace tovrik
