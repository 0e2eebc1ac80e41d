/*
 * Turns a wave device result back into PortAudio's error text, adding the host's own message when
 * PortAudio reports an unanticipated host error.
 */
#include "recorder/platform/PortAudioResult.h"

namespace tovrik {

std::string portAudioErrorText(MmResult result) {
    const PaError error = toPaError(result);
    std::string text = Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host && host->errorText && *host->errorText)
            text += std::string(": ") + host->errorText;
    }
    return text;
}

} // namespace tovrik
