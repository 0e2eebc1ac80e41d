// PortAudio error codes as wave device results and their texts. Used by the
// PortAudio wave devices.
#pragma once

#include "recorder/platform/WaveDevice.h"

#include <portaudio.h>

#include <string>

namespace tovrik {

// PortAudio's error codes as the results of our wave device calls, and back.
inline MmResult toResult(PaError error) {
    return static_cast<MmResult>(-error);
}

inline PaError toPaError(MmResult result) {
    return -static_cast<PaError>(result);
}

// PortAudio's text for a result, with the host's own text when the host
// reported the error.
std::string portAudioErrorText(MmResult result);

} // namespace tovrik
