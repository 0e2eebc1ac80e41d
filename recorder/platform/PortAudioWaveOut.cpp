/*
 * Plays 16-bit stereo 44100 Hz PCM through PortAudio's default output. open checks the format,
 * initialises PortAudio and opens a callback stream; write queues headers in a WaveHeaderQueue and
 * starts the stream when it is stopped. The callback drains that queue into the device buffer,
 * zeroes what the queue could not fill and scales the played frames by the shared volume. reset
 * aborts the stream and hands every queued header back; close also closes the stream and
 * terminates PortAudio, so each successful open is paired with one Pa_Terminate.
 */
#include "recorder/platform/PortAudioWaveOut.h"

#include "recorder/platform/PortAudioResult.h"
#include "recorder/platform/QuietAudioLibraries.h"
#include "recorder/platform/VolumeGain.h"
#include "recorder/platform/WaveHeaderQueue.h"

#include <portaudio.h>

#include <cstring>

namespace tovrik {

namespace {

constexpr std::uint16_t PlayChannels = 2;
constexpr std::uint16_t PlayBitsPerSample = 16;
constexpr std::uint32_t PlaySampleRate = 44100;
// 2 channels × 16 bits / 8 = 4 bytes per frame.
constexpr std::size_t FrameBytes = PlayChannels * PlayBitsPerSample / 8;

// The one format the output plays: PCM, 16-bit, stereo, 44100 Hz.
PaError checkFormat(const WaveFormat& format) {
    if (format.formatTag != 1 || format.bitsPerSample != PlayBitsPerSample)
        return paSampleFormatNotSupported;
    if (format.channels != PlayChannels)
        return paInvalidChannelCount;
    if (format.samplesPerSecond != PlaySampleRate)
        return paInvalidSampleRate;
    return paNoError;
}

} // namespace

struct PortAudioWaveOut::Playback {
    WaveHeaderQueue queue;
    std::atomic<std::uint32_t> volume{FullVolume};

    // Runs on PortAudio's thread: no locks, no allocation.
    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
        auto& playback = *static_cast<Playback*>(userData);
        auto* bytes = static_cast<char*>(output);
        const std::size_t count = std::size_t{frames} * FrameBytes;
        // The unfilled bytes lie at the end of the buffer; with 2048 bytes asked and 848 unfilled,
        // 1200 bytes (300 frames) play and the rest is zeroed.
        const std::size_t silent = playback.queue.drain(bytes, count);
        std::memset(bytes + count - silent, 0, silent);
        // Only the played frames are scaled; the silence stays zero.
        applyVolume(bytes, (count - silent) / FrameBytes,
                    playback.volume.load(std::memory_order_relaxed));
        return paContinue;
    }
};

PortAudioWaveOut::PortAudioWaveOut() : playback_(std::make_unique<Playback>()) {}

PortAudioWaveOut::PortAudioWaveOut(StreamLabel label) : PortAudioWaveOut() {
    label_ = std::move(label);
}

PortAudioWaveOut::~PortAudioWaveOut() {
    close();
}

MmResult PortAudioWaveOut::open(const WaveFormat& format) {
    if (stream_)
        return toResult(paDeviceUnavailable);
    if (const PaError error = checkFormat(format); error != paNoError)
        return toResult(error);

    quietAudioLibraries();
    if (const PaError error = Pa_Initialize(); error != paNoError)
        return toResult(error);
    // Marks that close owes PortAudio a Pa_Terminate.
    initialised_ = true;

    PaError error = paInvalidDevice;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device != paNoDevice) {
        const PaStreamParameters parameters{device, PlayChannels, paInt16,
                                            Pa_GetDeviceInfo(device)->defaultHighOutputLatency,
                                            nullptr};
        PaStream* stream = nullptr;
        const ScopedStreamLabel labelled(label_);
        // Priming through the callback lets the first queued buffer start the
        // sound, not a buffer of silence.
        error = Pa_OpenStream(&stream, nullptr, &parameters, PlaySampleRate,
                              paFramesPerBufferUnspecified, paPrimeOutputBuffersUsingStreamCallback,
                              &Playback::callback, playback_.get());
        if (error == paNoError)
            stream_ = stream;
    }
    // Undoing the initialise on failure keeps PortAudio initialised only while a stream is open.
    if (error != paNoError) {
        Pa_Terminate();
        initialised_ = false;
    }
    return toResult(error);
}

std::string PortAudioWaveOut::errorText(MmResult result) {
    return portAudioErrorText(result);
}

void PortAudioWaveOut::prepare(WaveHeader& header) {
    header.prepared = true;
}

void PortAudioWaveOut::write(WaveHeader& header) {
    auto* stream = static_cast<PaStream*>(stream_);
    // Without an open stream, or with the queue full, the buffer comes straight
    // back, unplayed.
    if (!stream || !playback_->queue.push(header)) {
        header.done.store(true, std::memory_order_release);
        return;
    }
    // After open or reset the stream is stopped, so the first write starts it; an error result
    // from the query leaves it as it is.
    if (Pa_IsStreamStopped(stream) == 1) {
        const ScopedStreamLabel labelled(label_);
        Pa_StartStream(stream);
    }
}

void PortAudioWaveOut::reset() {
    // Once the abort returns, the callback no longer runs.
    if (stream_)
        Pa_AbortStream(static_cast<PaStream*>(stream_));
    // Handed back only after the abort, when the callback no longer reads the queue.
    playback_->queue.handBackAll();
}

void PortAudioWaveOut::unprepare(WaveHeader& header) {
    header.prepared = false;
}

void PortAudioWaveOut::close() {
    reset();
    if (stream_) {
        Pa_CloseStream(static_cast<PaStream*>(stream_));
        stream_ = nullptr;
    }
    if (initialised_) {
        Pa_Terminate();
        initialised_ = false;
    }
}

std::uint32_t PortAudioWaveOut::volume() {
    return playback_->volume.load(std::memory_order_relaxed);
}

void PortAudioWaveOut::setVolume(std::uint32_t volume) {
    // The callback picks up the new volume with its next buffer.
    playback_->volume.store(volume, std::memory_order_relaxed);
}

} // namespace tovrik
