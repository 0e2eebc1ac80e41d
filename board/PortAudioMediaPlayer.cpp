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
        : Sound(std::move(streaming)), Renderer(Sound->ring(), Sound->channels()), Tap(outputTap) {}

    // Runs on PortAudio's thread: takes what the ring has, never waits.
    static int Callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        auto& self = *static_cast<OpenSound*>(user);
        const std::span<std::int16_t> block(static_cast<std::int16_t*>(output),
                                            frames *
                                                static_cast<unsigned long>(self.Sound->channels()));
        const auto rendered = self.Renderer.render(block);
        if (self.Tap && rendered.Samples > 0)
            self.Tap(block.first(rendered.Samples));
        return rendered.More ? paContinue : paComplete;
    }

    // Declared first so that it goes last: the renderer reads its ring. The
    // stream is closed before an OpenSound goes, and the decoding thread
    // joined after it.
    std::unique_ptr<StreamingSound> Sound;
    SoundRenderer Renderer;
    const OutputTap& Tap;
    PaStream* Stream = nullptr;
};

PortAudioMediaPlayer::PortAudioMediaPlayer(OutputTap tap, std::optional<StreamLabel> label)
    : tap_(std::move(tap)), label_(std::move(label)) {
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
    const ScopedStreamLabel labelled(label_);
    if (Pa_OpenDefaultStream(&sound->Stream, 0, sound->Sound->channels(), paInt16,
                             static_cast<double>(sound->Sound->rate()),
                             paFramesPerBufferUnspecified, &OpenSound::Callback,
                             sound.get()) != paNoError)
        return false;
    sound_ = std::move(sound);
    return true;
}

bool PortAudioMediaPlayer::play() {
    if (!sound_)
        return false;
    if (Pa_IsStreamActive(sound_->Stream) == 1)
        return true;
    // A stream whose callback has completed must be stopped before it can start again.
    if (Pa_IsStreamStopped(sound_->Stream) == 0)
        Pa_StopStream(sound_->Stream);
    const ScopedStreamLabel labelled(label_);
    return Pa_StartStream(sound_->Stream) == paNoError;
}

void PortAudioMediaPlayer::setVolume(int volume) {
    if (sound_)
        sound_->Renderer.setGain(static_cast<float>(std::clamp(volume, 0, 1000)) / 1000.0F);
}

void PortAudioMediaPlayer::close() {
    if (!sound_)
        return;
    Pa_AbortStream(sound_->Stream);
    Pa_CloseStream(sound_->Stream);
    sound_.reset();
}

bool PortAudioMediaPlayer::isPlaying() const {
    return sound_ && Pa_IsStreamActive(sound_->Stream) == 1;
}

std::size_t PortAudioMediaPlayer::positionFrames() const {
    return sound_ ? sound_->Renderer.positionFrames() : 0;
}

std::size_t PortAudioMediaPlayer::decodedFrames() const {
    return sound_ ? sound_->Sound->decodedFrames() : 0;
}

const SampleRing* PortAudioMediaPlayer::ring() const {
    return sound_ ? &sound_->Sound->ring() : nullptr;
}

} // namespace tovrik
