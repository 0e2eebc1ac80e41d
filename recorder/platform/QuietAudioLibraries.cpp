#include "recorder/platform/QuietAudioLibraries.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <initializer_list>

namespace tovrik {

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void ignoreJackMessage(const char*) {}

using JackMessageSetter = void (*)(void (*)(const char*));

// PortAudio pulls in libjack when it was built with its JACK host; we neither
// link nor load it ourselves, only reach the already loaded library to install
// JACK's documented error and info callbacks.
void quietJack() {
    void* jack = dlopen("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!jack)
        return;
    for (const char* setterName : {"jack_set_error_function", "jack_set_info_function"}) {
        if (auto setter = reinterpret_cast<JackMessageSetter>(dlsym(jack, setterName)))
            setter(ignoreJackMessage);
    }
    dlclose(jack);
}

} // namespace

void quietAudioLibraries() {
    snd_lib_error_set_handler(ignoreAlsaError);
    quietJack();
}

} // namespace tovrik
