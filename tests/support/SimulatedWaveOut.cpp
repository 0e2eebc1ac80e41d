/*
 * Simulates a wave-output device whose clock, measured in bytes since open, moves only when the
 * test calls advance. Queued headers are consumed front to back as far as the clock reaches, and
 * every byte played is appended to playedBytes_. A header played whole is marked done and its user
 * value is recorded in playedUsers_. When the queue runs dry the clock jumps to the target, so
 * later writes start at their own time and do not catch up. API calls in the wrong order throw
 * std::logic_error.
 */
#include "tests/support/SimulatedWaveOut.h"

#include <algorithm>
#include <stdexcept>

namespace tovrik::test {

namespace {

constexpr std::uint64_t BytesPerFrame = 4;
// At 4 bytes per frame this gives 176400 bytes per second.
constexpr std::uint64_t FramesPerSecond = 44100;

} // namespace

void SimulatedWaveOut::setErrorText(MmResult result, std::string text) {
    errorTexts_[result] = std::move(text);
}

void SimulatedWaveOut::advance(unsigned milliseconds) {
    if (!open_)
        return;
    elapsedMs_ += milliseconds;
    // Whole frames since the open, from the total time, so that no fraction
    // of a frame is lost between calls.
    const std::uint64_t target = elapsedMs_ * FramesPerSecond / 1000 * BytesPerFrame;
    // For example, three 1 ms calls give targets of 44, 88 and 132 frames, that is 528 bytes in
    // all.
    while (clockBytes_ < target) {
        if (queue_.empty()) {
            // An idle device plays nothing; what is written later starts then.
            clockBytes_ = target;
            break;
        }
        WaveHeader& header = *queue_.front();
        // For output, bytesRecorded counts the bytes played, and write resets it to 0.
        const std::uint32_t played = header.bytesRecorded.load();
        const std::uint64_t bytes =
            std::min<std::uint64_t>(header.bufferLength - played, target - clockBytes_);
        const auto* data = reinterpret_cast<const std::uint8_t*>(header.data) + played;
        playedBytes_.insert(playedBytes_.end(), data, data + bytes);
        clockBytes_ += bytes;
        header.bytesRecorded.store(played + static_cast<std::uint32_t>(bytes));
        // A header counts as done only once its whole buffer has played.
        if (header.bytesRecorded.load() == header.bufferLength) {
            playedUsers_.push_back(header.user);
            header.done.store(true);
            queue_.pop_front();
        }
    }
}

std::vector<std::uint32_t> SimulatedWaveOut::queuedUsers() const {
    std::vector<std::uint32_t> users;
    users.reserve(queue_.size());
    for (const WaveHeader* header : queue_)
        users.push_back(header->user);
    return users;
}

void SimulatedWaveOut::requireOpen(const char* call) const {
    if (!open_)
        throw std::logic_error(std::string(call) + " on a closed wave output");
}

bool SimulatedWaveOut::isQueued(const WaveHeader& header) const {
    return std::find(queue_.begin(), queue_.end(), &header) != queue_.end();
}

MmResult SimulatedWaveOut::open(const WaveFormat& format) {
    if (open_)
        throw std::logic_error("open of a wave output that is already open");
    ++openCalls_;
    lastFormat_ = format;
    // There is no device-presence check: open fails only through setOpenResult.
    if (openResult_ != MmNoError)
        return openResult_;
    open_ = true;
    // The clock restarts at each open. playedBytes_ and playedUsers_ are kept across opens.
    elapsedMs_ = 0;
    clockBytes_ = 0;
    return MmNoError;
}

std::string SimulatedWaveOut::errorText(MmResult result) {
    const auto found = errorTexts_.find(result);
    return found != errorTexts_.end() ? found->second
                                      : "Undefined external error " + std::to_string(result);
}

void SimulatedWaveOut::prepare(WaveHeader& header) {
    requireOpen("prepare");
    if (isQueued(header))
        throw std::logic_error("prepare of a queued header");
    header.prepared = true;
}

void SimulatedWaveOut::write(WaveHeader& header) {
    requireOpen("write");
    if (!header.prepared)
        throw std::logic_error("write of an unprepared header");
    if (isQueued(header))
        throw std::logic_error("write of a header that is already queued");
    header.done.store(false);
    // Reset to 0 so that a header written again plays from its start.
    header.bytesRecorded.store(0);
    queue_.push_back(&header);
}

void SimulatedWaveOut::reset() {
    requireOpen("reset");
    ++resetCalls_;
    // Cut-short headers are marked done but not added to playedUsers_. Their bytes already played
    // stay in playedBytes_.
    for (WaveHeader* header : queue_)
        header->done.store(true);
    queue_.clear();
}

void SimulatedWaveOut::unprepare(WaveHeader& header) {
    requireOpen("unprepare");
    if (isQueued(header))
        throw std::logic_error("unprepare of a queued header");
    header.prepared = false;
}

void SimulatedWaveOut::close() {
    requireOpen("close");
    if (!queue_.empty())
        throw std::logic_error("close with headers still queued");
    open_ = false;
}

} // namespace tovrik::test
