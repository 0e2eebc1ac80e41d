#include "recorder/platform/PortAudioWaveIn.h"

#include "recorder/platform/PortAudioResult.h"
#include "recorder/platform/QuietAudioLibraries.h"
#include "recorder/platform/SoundServer.h"
#include "recorder/platform/WaveHeaderQueue.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>

namespace tovrik {

namespace {

constexpr std::size_t ProductNameCharacters = 31;
constexpr double CapsSampleRate = 44100;
constexpr int CapsChannels = 2;
// A sound server answers a local query in a few milliseconds; one that hangs
// must not freeze the window for long.
constexpr std::chrono::milliseconds SoundServerTimeout{250};
// How often a sound server that did not answer is looked for again: as often
// as the device list is re-read, which finds its device again.
constexpr std::chrono::milliseconds SoundServerRetry{2000};
// The device buffer asked for when capturing: a stall of the capture thread
// shorter than this (a loaded machine, a slow disk) loses no input. The host's
// high-latency default is only about two 50 ms deliveries.
constexpr double MinimumInputBufferSeconds = 0.5;

bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The system's default capture device. Under ALSA that is the PCM named
// "default", and only that one: when it cannot capture, PortAudio would take
// the first other PCM that can (a file or null device, say) as its default
// input. Elsewhere the host's default input is the system's.
PaDeviceIndex systemDefaultInput() {
    const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    if (alsa < 0)
        return Pa_GetDefaultInputDevice();
    const PaHostApiInfo* host = Pa_GetHostApiInfo(alsa);
    for (int i = 0; host && i < host->deviceCount; ++i) {
        const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(alsa, i);
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (info && std::string_view(info->name) == "default")
            return info->maxInputChannels > 0 ? device : paNoDevice;
    }
    return paNoDevice;
}

} // namespace

std::string cutUtf8(std::string_view text, std::size_t utf8Characters) {
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        if (!isUtf8Continuation(text[end]) && characters++ == utf8Characters)
            break;
        ++end;
    }
    return std::string(text.substr(0, end));
}

struct PortAudioWaveIn::Capture {
    WaveHeaderQueue queue;
    std::atomic<std::uint64_t> droppedBytes{0};
    unsigned frameBytes = 4;
    InputLossCounter loss;

    // Runs on PortAudio's thread: no locks, no allocation.
    static int callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags,
                        void* userData) {
        auto& capture = *static_cast<Capture*>(userData);
        if (input) {
            const std::size_t bytes = std::size_t{frames} * capture.frameBytes;
            const std::size_t dropped = capture.queue.fill(static_cast<const char*>(input), bytes);
            if (dropped > 0)
                capture.droppedBytes.fetch_add(dropped, std::memory_order_relaxed);
            // The monotonic clock runs on while the process is held up, which
            // is what shows the frames that never came.
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            capture.loss.deliver(now, frames, dropped / capture.frameBytes,
                                 (flags & paInputOverflow) != 0);
        }
        return paContinue;
    }
};

PortAudioWaveIn::PortAudioWaveIn(std::function<Clock::time_point()> now)
    : now_(std::move(now)), capture_(std::make_unique<Capture>()),
      serverSource_(SoundServerTimeout, SoundServerRetry) {
    initialise();
}

PortAudioWaveIn::PortAudioWaveIn(StreamLabel label) : PortAudioWaveIn() {
    label_ = std::move(label);
}

PortAudioWaveIn::~PortAudioWaveIn() {
    close();
    terminate();
}

unsigned PortAudioWaveIn::deviceCount() {
    if (stream_)
        return streamFailed() ? 0 : devices_.inputCount;
    refreshIfDue();
    return devices_.inputCount;
}

WaveInCaps PortAudioWaveIn::capabilities() {
    if (!stream_)
        refreshIfDue();
    WaveInCaps caps = devices_.caps;
    // The server names the device as it is now, also while a stream is open:
    // it moves the stream when its default source changes.
    if (devices_.namedByServer)
        caps.productName = CaptureDeviceName(serverSource_.description(), ProductNameCharacters);
    return caps;
}

MmResult PortAudioWaveIn::open(const WaveFormat& format) {
    if (stream_)
        return toResult(paDeviceUnavailable);
    if (initialiseResult_ != paNoError)
        return toResult(initialiseResult_);
    if (format.formatTag != 1 || format.bitsPerSample != 16)
        return toResult(paSampleFormatNotSupported);
    if (format.channels == 0)
        return toResult(paInvalidChannelCount);
    const PaDeviceIndex device = devices_.defaultInput;
    if (device == paNoDevice)
        return toResult(devices_.inputCount > 0 ? paDeviceUnavailable : paInvalidDevice);

    const PaStreamParameters parameters{
        device, format.channels, paInt16,
        std::max(Pa_GetDeviceInfo(device)->defaultHighInputLatency, MinimumInputBufferSeconds),
        nullptr};
    capture_->frameBytes = format.channels * 2u;
    capture_->droppedBytes.store(0, std::memory_order_relaxed);
    capture_->loss.reset();
    PaStream* stream = nullptr;
    // Deliveries of 50 ms: the window takes the input 100 ms at a time, and
    // the host's own small periods would wake this process 100 or more times
    // a second for nothing.
    const unsigned long framesPerDelivery =
        std::max<std::uint32_t>(1, format.samplesPerSecond / 20);
    const ScopedStreamLabel labelled(label_);
    const PaError error =
        Pa_OpenStream(&stream, &parameters, nullptr, format.samplesPerSecond, framesPerDelivery,
                      paNoFlag, &Capture::callback, capture_.get());
    if (error != paNoError)
        return toResult(error);
    stream_ = stream;
    running_ = false;
    return MmNoError;
}

std::string PortAudioWaveIn::errorText(MmResult result) {
    return portAudioErrorText(result);
}

void PortAudioWaveIn::prepare(WaveHeader& header) {
    header.prepared = true;
}

void PortAudioWaveIn::add(WaveHeader& header) {
    // A full queue hands the buffer straight back, empty.
    if (!capture_->queue.push(header))
        header.done.store(true, std::memory_order_release);
}

void PortAudioWaveIn::start() {
    auto* stream = static_cast<PaStream*>(stream_);
    const ScopedStreamLabel labelled(label_);
    if (stream && Pa_IsStreamStopped(stream) == 1 && Pa_StartStream(stream) == paNoError)
        running_ = true;
}

void PortAudioWaveIn::reset() {
    stopStream();
    capture_->queue.handBackAll();
}

void PortAudioWaveIn::unprepare(WaveHeader& header) {
    header.prepared = false;
}

void PortAudioWaveIn::close() {
    reset();
    if (stream_) {
        Pa_CloseStream(static_cast<PaStream*>(stream_));
        stream_ = nullptr;
    }
}

InputLoss PortAudioWaveIn::lostInput() const {
    return capture_->loss.loss();
}

bool PortAudioWaveIn::aheadOfClock() const {
    return capture_->loss.aheadOfClock();
}

std::uint64_t PortAudioWaveIn::droppedFrames() const {
    return capture_->droppedBytes.load(std::memory_order_relaxed) / capture_->frameBytes;
}

double PortAudioWaveIn::bufferSeconds() const {
    const PaStreamInfo* info =
        stream_ ? Pa_GetStreamInfo(static_cast<PaStream*>(stream_)) : nullptr;
    return info ? info->inputLatency : 0;
}

void PortAudioWaveIn::refreshIfDue() {
    if (now_() - lastRefresh_ < RefreshInterval)
        return;
    terminate();
    initialise();
}

void PortAudioWaveIn::initialise() {
    quietAudioLibraries();
    initialiseResult_ = Pa_Initialize();
    devices_ = initialiseResult_ == paNoError ? readDevices() : DeviceSnapshot{};
    lastRefresh_ = now_();
}

void PortAudioWaveIn::terminate() {
    if (initialiseResult_ == paNoError)
        Pa_Terminate();
    initialiseResult_ = paNotInitialized;
}

PortAudioWaveIn::DeviceSnapshot PortAudioWaveIn::readDevices() const {
    DeviceSnapshot snapshot;
    for (PaDeviceIndex i = 0, count = Pa_GetDeviceCount(); i < count; ++i)
        if (Pa_GetDeviceInfo(i)->maxInputChannels > 0)
            ++snapshot.inputCount;
    if (snapshot.inputCount == 0)
        return snapshot;

    const PaDeviceIndex device = systemDefaultInput();
    snapshot.defaultInput = device;
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info && info->hostApi != Pa_HostApiTypeIdToHostApiIndex(paALSA))
        snapshot.caps.productName = cutUtf8(info->name, ProductNameCharacters);
    else
        snapshot.namedByServer = true;
    // The default device cannot capture at all: it is still the device, and
    // opening it reports why, rather than the recorder staying silent.
    if (!info) {
        snapshot.caps.formats |= WaveFormat4S16;
        return snapshot;
    }
    const PaStreamParameters parameters{device, CapsChannels, paInt16,
                                        info->defaultHighInputLatency, nullptr};
    if (Pa_IsFormatSupported(&parameters, nullptr, CapsSampleRate) == paFormatIsSupported)
        snapshot.caps.formats |= WaveFormat4S16;
    return snapshot;
}

bool PortAudioWaveIn::streamFailed() const {
    return running_ && Pa_IsStreamActive(static_cast<PaStream*>(stream_)) != 1;
}

void PortAudioWaveIn::stopStream() {
    // Once this returns, the callback no longer runs.
    if (stream_)
        Pa_AbortStream(static_cast<PaStream*>(stream_));
    running_ = false;
    capture_->loss.finish();
}

} // namespace tovrik
