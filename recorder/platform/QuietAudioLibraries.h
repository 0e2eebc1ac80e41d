// Silencing ALSA's and JACK's terminal messages. Used by the PortAudio wave
// devices.
#pragma once

namespace tovrik {

// Keeps the libraries under PortAudio from printing on the terminal: ALSA's
// error messages while it probes configured devices that do not exist, and
// JACK's messages when no JACK server runs. Call before each Pa_Initialize.
void quietAudioLibraries();

} // namespace tovrik
