#include "recorder/core/RecorderState.h"

namespace tovrik {
namespace {

struct Move {
    RecorderEvent Event;
    RecorderPhase From;
    RecorderPhase To;
};

using enum RecorderPhase;
using enum RecorderEvent;

// Every move of the recorder. A lost device while stopping finds the device
// closed already and is no move; so is a second Record, or a Record or Stop
// that arrives while a Stop lets messages run.
constexpr Move Moves[] = {
    {InputOpened, NoDevice, Monitoring},  {RecordingStarted, Monitoring, Recording},
    {InputClosed, Monitoring, NoDevice},  {InputClosed, Recording, NoDevice},
    {StopBegun, Recording, Stopping},     {StopFinished, Stopping, NoDevice},
    {WriteFailed, Recording, Monitoring}, {PauseBegun, Recording, Paused},
    {Resumed, Paused, Recording},         {InputClosed, Paused, NoDevice},
    {StopBegun, Paused, Stopping},        {WriteFailed, Paused, Monitoring},
};

} // namespace

bool RecorderState::Apply(RecorderEvent event) {
    for (const Move& move : Moves) {
        if (move.Event == event && move.From == phase_) {
            phase_ = move.To;
            return true;
        }
    }
    return false;
}

} // namespace tovrik
