// PortAudio output of a streaming MP3 sound, with a gain for the volume.
#include "board/PortAudioMediaPlayer.h"

#include "board/SoundRenderer.h"
#include "board/StreamingSound.h"

#include <algorithm>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

namespace tovrik {

namespace {

// PortAudio's start-up probes ALSA's devices and the JACK server, and both
// report every failure on stderr; the board has no terminal to talk to.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJackMessage(const char*) {}

} // namespace

struct PortAudioMediaPlayer::OpenSound {
    OpenSound(std::unique_ptr<StreamingSound> streaming, const OutputTap& outputTap)
        : sound(std::move(streaming)), renderer(sound->ring(), sound->channels()), tap(outputTap) {}

    // Runs on PortAudio's thread: takes what the ring has, never waits.
    static int Callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        auto& self = *static_cast<OpenSound*>(user);
        const std::span<std::int16_t> block(static_cast<std::int16_t*>(output),
                                            frames *
                                                static_cast<unsigned long>(self.sound->channels()));
        const auto rendered = self.renderer.render(block);
        if (self.tap && rendered.samples > 0)
            self.tap(block.first(rendered.samples));
        return rendered.more ? paContinue : paComplete;
    }

    // Declared first so that it goes last: the renderer reads its ring. The
    // stream is closed before an OpenSound goes, and the decoding thread
    // joined after it.
    std::unique_ptr<StreamingSound> sound;
    SoundRenderer renderer;
    const OutputTap& tap;
    PaStream* stream = nullptr;
};

PortAudioMediaPlayer::PortAudioMediaPlayer(OutputTap tap) : tap_(std::move(tap)) {
    snd_lib_error_set_handler(IgnoreAlsaError);
    jack_set_error_function(IgnoreJackMessage);
    jack_set_info_function(IgnoreJackMessage);
    initialised_ = Pa_Initialize() == paNoError;
}

PortAudioMediaPlayer::~PortAudioMediaPlayer() {
    close();
    if (initialised_)
        Pa_Terminate();
}

bool PortAudioMediaPlayer::open(const std::string& path) {
    close();
    if (!initialised_)
        return false;
    auto streaming = StreamingSound::Open(path);
    if (!streaming)
        return false;
    auto sound = std::make_unique<OpenSound>(std::move(streaming), tap_);
    if (Pa_OpenDefaultStream(&sound->stream, 0, sound->sound->channels(), paInt16,
                             static_cast<double>(sound->sound->rate()),
                             paFramesPerBufferUnspecified, &OpenSound::Callback,
                             sound.get()) != paNoError)
        return false;
    sound_ = std::move(sound);
    return true;
}

bool PortAudioMediaPlayer::play() {
    if (!sound_)
        return false;
    if (Pa_IsStreamActive(sound_->stream) == 1)
        return true;
    // A stream whose callback has completed must be stopped before it can start again.
    if (Pa_IsStreamStopped(sound_->stream) == 0)
        Pa_StopStream(sound_->stream);
    return Pa_StartStream(sound_->stream) == paNoError;
}

void PortAudioMediaPlayer::setVolume(int volume) {
    if (sound_)
        sound_->renderer.setGain(static_cast<float>(std::clamp(volume, 0, 1000)) / 1000.0F);
}

void PortAudioMediaPlayer::close() {
    if (!sound_)
        return;
    Pa_AbortStream(sound_->stream);
    Pa_CloseStream(sound_->stream);
    sound_.reset();
}

bool PortAudioMediaPlayer::isPlaying() const {
    return sound_ && Pa_IsStreamActive(sound_->stream) == 1;
}

std::size_t PortAudioMediaPlayer::positionFrames() const {
    return sound_ ? sound_->renderer.positionFrames() : 0;
}

std::size_t PortAudioMediaPlayer::decodedFrames() const {
    return sound_ ? sound_->sound->decodedFrames() : 0;
}

const SampleRing* PortAudioMediaPlayer::ring() const {
    return sound_ ? &sound_->sound->ring() : nullptr;
}

} // namespace tovrik
