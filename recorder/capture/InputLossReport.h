// The texts that tell the user how much input a recording lost, and that its
// input went away. Used by TFormMain and RecordingSession after a recording
// ends.
#pragma once

#include "recorder/platform/InputLoss.h"

#include <string>

namespace tovrik {

// "Input lost during recording: 1.8 s in 2 places (first at 00:00:42)." for
// a recording that lost input: the time lost to a tenth of a second (at least
// 0.1 s), the places, and where in the recording the first one lies. Empty
// when nothing was lost.
std::string InputLossMessage(const InputLoss& loss);

// The message of a recording that its input device (or the sound server)
// ended at `elapsed` ("00:03:52"): the recording stopped there and what was
// recorded is kept.
std::string InputLostMessage(const std::string& elapsed);

} // namespace tovrik
