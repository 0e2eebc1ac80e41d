// The text that tells the user how much input a recording lost. Used by
// TFormMain after a recording ends.
#pragma once

#include "recorder/platform/InputLoss.h"

#include <string>

namespace tovrik {

// "Input lost during recording: 1.8 s in 2 places (first at 00:00:42)." for
// a recording that lost input: the time lost to a tenth of a second (at least
// 0.1 s), the places, and where in the recording the first one lies. Empty
// when nothing was lost.
std::string InputLossMessage(const InputLoss& loss);

} // namespace tovrik
