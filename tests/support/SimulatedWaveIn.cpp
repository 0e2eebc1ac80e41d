/*
 * Simulates a wave-input device whose time moves only when the test calls advance, holdInput or
 * runAhead. Each of these turns the total elapsed milliseconds, plus any run-ahead frames, into a
 * target frame index. advance then fills the queued headers front to back up to that target,
 * rendering each frame from either the signal function or the raw file. A header with less than
 * one frame of room left is marked done and leaves the queue. The clock starts with the first
 * start and is never stopped. Frames that pass while not capturing are skipped, those with nothing
 * queued are counted as dropped, and API calls in the wrong order throw std::logic_error.
 */
#include "tests/support/SimulatedWaveIn.h"

#include <algorithm>
#include <stdexcept>

namespace tovrik::test {

namespace {

// Two 16-bit samples per frame, left then right, as render writes them.
constexpr std::uint32_t BytesPerFrame = 4;
constexpr std::uint64_t FramesPerSecond = 44100;

// Little-endian, low byte first: for example -2 is 0xFFFE, stored as 0xFE then 0xFF.
void PutSample(char* bytes, std::int16_t sample) {
    const auto raw = static_cast<std::uint16_t>(sample);
    bytes[0] = static_cast<char>(raw & 0xFF);
    bytes[1] = static_cast<char>(raw >> 8);
}

} // namespace

SimulatedWaveIn::SimulatedWaveIn() {
    // Until a test sets a signal or raw source, every frame is silence.
    signal_ = [](std::uint64_t) { return StereoSample{}; };
    // Codes with no entry get a generic text with their number from errorText.
    errorTexts_[BadDeviceId] = "The specified device identifier is out of range.";
}

void SimulatedWaveIn::setErrorText(MmResult result, std::string text) {
    errorTexts_[result] = std::move(text);
}

void SimulatedWaveIn::removeDevice() {
    present_ = false;
    // Once lost, the device stays reported absent and stops capturing until close, even if
    // addDevice plugs it in again.
    if (open_)
        lostWhileOpen_ = true;
}

void SimulatedWaveIn::addDevice() {
    present_ = true;
}

void SimulatedWaveIn::setSignal(Signal signal) {
    signal_ = std::move(signal);
    // With the raw source closed, render takes frames from the signal again.
    rawSource_.close();
}

void SimulatedWaveIn::setRawSource(const std::filesystem::path& file) {
    rawSource_.close();
    rawSource_.clear();
    rawSource_.open(file, std::ios::binary);
    if (!rawSource_)
        throw std::runtime_error("cannot open the raw source " + file.string());
    // Trailing bytes short of a whole frame are not counted: a 10-byte file gives 2 frames.
    rawFrames_ = std::filesystem::file_size(file) / BytesPerFrame;
}

void SimulatedWaveIn::advance(unsigned milliseconds) {
    // Before the first start no time passes, so frame 0 is the first frame after start.
    if (!clockRunning_)
        return;
    elapsedMs_ += milliseconds;
    // Derived from the total time so rounding never accumulates: ten 1 ms calls reach 441 frames,
    // the same as one 10 ms call.
    const std::uint64_t target = elapsedMs_ * FramesPerSecond / 1000 + aheadFrames_;
    // Frames beyond the free room of all queued headers are reported to the loss counter as lost,
    // with the elapsed seconds.
    if (capturing() && target > frame_) {
        const std::uint64_t frames = target - frame_;
        std::uint64_t queuedRoom = 0;
        for (const WaveHeader* header : queue_)
            queuedRoom += (header->bufferLength - header->bytesRecorded.load()) / BytesPerFrame;
        loss_.deliver(static_cast<double>(elapsedMs_) / 1000, frames,
                      frames > queuedRoom ? frames - queuedRoom : 0, false);
    }
    while (frame_ < target) {
        // When not started, after reset or after the device is lost, the world's frames pass
        // unrecorded and are not counted as dropped.
        if (!capturing()) {
            frame_ = target;
            break;
        }
        if (queue_.empty()) {
            dropped_ += target - frame_;
            frame_ = target;
            break;
        }
        WaveHeader& header = *queue_.front();
        std::uint32_t recorded = header.bytesRecorded.load();
        // Room is in whole frames. Bytes left over at the end of a buffer stay unused, and writing
        // continues at the header's current bytesRecorded.
        const std::uint64_t room = (header.bufferLength - recorded) / BytesPerFrame;
        const std::uint64_t frames = std::min(room, target - frame_);
        render(header.data + recorded, frame_, frames);
        frame_ += frames;
        recorded += static_cast<std::uint32_t>(frames * BytesPerFrame);
        header.bytesRecorded.store(recorded);
        // For example, a 4410-byte buffer takes 1102 frames and has 2 bytes left, so it is done at
        // that point.
        if (header.bufferLength - recorded < BytesPerFrame) {
            header.done.store(true);
            queue_.pop_front();
        }
    }
}

void SimulatedWaveIn::holdInput(unsigned milliseconds) {
    if (!clockRunning_)
        return;
    elapsedMs_ += milliseconds;
    // Jumps frame_ to the target without rendering, counting drops or telling the loss counter.
    frame_ = elapsedMs_ * FramesPerSecond / 1000 + aheadFrames_;
}

void SimulatedWaveIn::runAhead(unsigned milliseconds) {
    if (!clockRunning_)
        return;
    // For example, 100 ms adds 4410 frames to this and every later target, and advance(0) delivers
    // them at once.
    aheadFrames_ += std::uint64_t{milliseconds} * FramesPerSecond / 1000;
    advance(0);
}

void SimulatedWaveIn::render(char* data, std::uint64_t firstFrame, std::uint64_t frames) {
    if (!rawSource_.is_open()) {
        for (std::uint64_t i = 0; i < frames; ++i, data += BytesPerFrame) {
            const StereoSample sample = signal_(firstFrame + i);
            PutSample(data, sample.left);
            PutSample(data + 2, sample.right);
        }
        return;
    }
    // Frames past the end of the file are zeroed: with 100 frames in the file, firstFrame 98 and
    // frames 5, 2 frames are read and 12 bytes are zeroed.
    const std::uint64_t available =
        firstFrame < rawFrames_ ? std::min(frames, rawFrames_ - firstFrame) : 0;
    if (available > 0) {
        // The seek is needed because the frame index is the world's absolute frame, not a position
        // carried over from the last read.
        rawSource_.seekg(static_cast<std::streamoff>(firstFrame * BytesPerFrame));
        rawSource_.read(data, static_cast<std::streamsize>(available * BytesPerFrame));
    }
    std::fill(data + available * BytesPerFrame, data + frames * BytesPerFrame, '\0');
}

void SimulatedWaveIn::requireOpen(const char* call) const {
    if (!open_)
        throw std::logic_error(std::string(call) + " on a closed wave input");
}

unsigned SimulatedWaveIn::deviceCount() {
    // Returns 0 both when the device is unplugged and when it was lost during an open.
    return present_ && !lostWhileOpen_ ? deviceCount_ : 0;
}

WaveInCaps SimulatedWaveIn::capabilities() {
    if (deviceCount() == 0)
        return {};
    return {deviceName_, formats_};
}

MmResult SimulatedWaveIn::open(const WaveFormat& format) {
    if (open_)
        throw std::logic_error("open of a wave input that is already open");
    ++openCalls_;
    lastFormat_ = format;
    // The device check comes first, so a missing device gives BadDeviceId whatever setOpenResult
    // chose. openCalls_ and lastFormat_ are recorded even on failure.
    if (deviceCount() == 0)
        return BadDeviceId;
    if (openResult_ != MmNoError)
        return openResult_;
    open_ = true;
    // Each successful open starts a fresh loss count.
    loss_.reset();
    return MmNoError;
}

std::string SimulatedWaveIn::errorText(MmResult result) {
    const auto found = errorTexts_.find(result);
    return found != errorTexts_.end() ? found->second
                                      : "Undefined external error " + std::to_string(result);
}

void SimulatedWaveIn::prepare(WaveHeader& header) {
    requireOpen("prepare");
    header.prepared = true;
}

void SimulatedWaveIn::add(WaveHeader& header) {
    requireOpen("add");
    if (!header.prepared)
        throw std::logic_error("add of an unprepared header");
    if (std::find(queue_.begin(), queue_.end(), &header) != queue_.end())
        throw std::logic_error("add of a header that is already queued");
    // done is cleared so the caller can wait for this header again.
    header.done.store(false);
    queue_.push_back(&header);
}

void SimulatedWaveIn::start() {
    requireOpen("start");
    started_ = true;
    // clockRunning_ stays set after reset and close, so the world keeps its frame count across
    // later opens.
    clockRunning_ = true;
}

void SimulatedWaveIn::reset() {
    requireOpen("reset");
    started_ = false;
    // Queued headers are marked done with whatever they hold so far. Since started_ is now false,
    // frames that come later are skipped.
    for (WaveHeader* header : queue_)
        header->done.store(true);
    queue_.clear();
    loss_.finish();
}

void SimulatedWaveIn::unprepare(WaveHeader& header) {
    requireOpen("unprepare");
    if (std::find(queue_.begin(), queue_.end(), &header) != queue_.end())
        throw std::logic_error("unprepare of a queued header");
    header.prepared = false;
}

void SimulatedWaveIn::close() {
    requireOpen("close");
    if (!queue_.empty())
        throw std::logic_error("close with headers still queued");
    open_ = false;
    started_ = false;
    // Clearing the loss lets deviceCount report the device again if it is present.
    lostWhileOpen_ = false;
}

} // namespace tovrik::test
