#include "recorder/core/RecorderState.h"

#include "recorder/core/StateMoves.h"

namespace tovrik {
namespace {

using Move = StateMove<RecorderEvent, RecorderPhase>;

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
    return ApplyMove<RecorderEvent, RecorderPhase>(Moves, event, phase_);
}

} // namespace tovrik
