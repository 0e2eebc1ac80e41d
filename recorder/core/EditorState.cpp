#include "recorder/core/EditorState.h"

#include "recorder/core/StateMoves.h"

namespace tovrik {
namespace {

using Move = StateMove<EditorEvent, EditorPhase>;

using enum EditorPhase;
using enum EditorEvent;

// Every move of the editor. A start while playing plays from the new place;
// a command starts only from idle (the commands stop playback first); a close
// during a command waits for the command's end and then for the next play
// tick, so that the command's own window work is done first; that close then
// starts over from idle (it may still ask about unsaved edits).
constexpr Move Moves[] = {
    {Opened, Closed, Idle},
    {PlaybackStarted, Idle, Playing},
    {PlaybackStarted, Playing, Playing},
    {PlaybackEnded, Playing, Idle},
    {CommandStarted, Idle, RunningCommand},
    {CommandEnded, RunningCommand, Idle},
    {CommandEnded, CloseAfterCommand, CloseDue},
    {CloseResumed, CloseDue, Idle},
    {CloseAsked, Idle, Closing},
    {CloseAsked, Playing, Closing},
    {CloseAsked, RunningCommand, CloseAfterCommand},
    {CloseFinished, Closing, Closed},
};

} // namespace

bool EditorState::Apply(EditorEvent event) {
    return ApplyMove<EditorEvent, EditorPhase>(Moves, event, phase_);
}

} // namespace tovrik
