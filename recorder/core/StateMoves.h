// One table of moves for a state machine and the walk that applies an event
// to it. Used by the recorder's and the editor's lifecycle states.
#pragma once

#include <span>

namespace tovrik {

template <typename Event, typename Phase> struct StateMove {
    Event On;
    Phase From;
    Phase To;
};

// Moves `phase` along the first move of `event` from it; false when the
// table has none, and `phase` stays.
template <typename Event, typename Phase>
bool ApplyMove(std::span<const StateMove<Event, Phase>> moves, Event event, Phase& phase) {
    for (const StateMove<Event, Phase>& move : moves) {
        if (move.On == event && move.From == phase) {
            phase = move.To;
            return true;
        }
    }
    return false;
}

} // namespace tovrik
