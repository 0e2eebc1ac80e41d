#include "recorder/editor/WPlay.h"

#include <algorithm>
#include <utility>

namespace tovrik {

namespace {

constexpr std::size_t FirstHalf = 0;
constexpr std::size_t SecondHalf = BlocksPerHalf;

} // namespace

WPlay::WPlay(SharedState& state, EditDocument& document, WaveOut& device, Dialogs& dialogs,
             std::function<void()> letMessagesRun)
    : state_(state), document_(document), device_(device), dialogs_(dialogs),
      letMessagesRun_(std::move(letMessagesRun)), transferBuffer_(SlotCount * BlockBytes) {}

WPlay::~WPlay() {
    // The device must not keep headers that point into this object's buffer.
    ClosePlayback();
}

void WPlay::OpenPlayback() {
    if (outputOpen_)
        return;
    const WaveFormat PlayFormat; // PCM, 2 channels, 44100 Hz, 16 bits: the document's own
    const MmResult result = device_.open(PlayFormat);
    if (result != MmNoError) {
        dialogs_.message(device_.errorText(result));
        return;
    }
    outputOpen_ = true;
}

void WPlay::ClosePlayback() {
    if (!outputOpen_)
        return;
    device_.reset();
    UnprepareAll();
    device_.close();
    outputOpen_ = false;
    state_.Editor.Apply(EditorEvent::PlaybackEnded);
}

std::uint32_t WPlay::GetPlaybackVolume() {
    return outputOpen_ ? device_.volume() : 0;
}

void WPlay::SetPlaybackVolume(std::uint32_t volume) {
    if (outputOpen_)
        device_.setVolume(volume);
}

void WPlay::StartPlayAll() {
    StartPlayback(1, state_.LengthBlocks);
}

void WPlay::StartPlaySelection() {
    // Without a selection the playback runs from the point to the end. A
    // selection reaching past the end (as a paste at the end leaves it)
    // ends with the document; its last Block would never play.
    const std::uint32_t to = state_.SelStart == state_.SelEnd
                                 ? state_.LengthBlocks
                                 : std::min(state_.SelEnd, state_.LengthBlocks);
    StartPlayback(state_.SelStart, to);
}

void WPlay::StartPlayback(std::uint32_t from, std::uint32_t to) {
    // Nothing plays while a command runs or the editor closes.
    if (!outputOpen_ || !state_.Editor.TakesCommands())
        return;
    // Reset first: a start may arrive while a tick lets messages run.
    device_.reset();
    for (WaveHeader& header : playHeaders_) {
        header.done.store(false);
        header.user = 0;
    }
    playBufferDone_.fill(false);
    playFrom_ = nextPlayBlock_ = playPosition_ = from;
    playTo_ = to;
    meterLevels_ = {};
    state_.Editor.Apply(EditorEvent::PlaybackStarted);
}

void WPlay::StopPlayback() {
    state_.Editor.Apply(EditorEvent::PlaybackEnded);
    if (outputOpen_)
        device_.reset();
}

void WPlay::PlaybackTick() {
    if (!outputOpen_ || !IsPlaying() || state_.LengthBlocks <= 1)
        return;
    try {
        if (nextPlayBlock_ == playFrom_) {
            FillPlayHalf(FirstHalf);
            FillPlayHalf(SecondHalf);
            return;
        }
        for (std::size_t slot = 0; slot < SlotCount; ++slot) {
            const WaveHeader& header = playHeaders_[slot];
            // A slot holding no Block of this playback never counts as done.
            playBufferDone_[slot] = header.user != 0 && header.done.load();
            if (playBufferDone_[slot] && header.user > playPosition_) {
                playPosition_ = header.user;
                meterLevels_ = ScanBlockExtremes(transferBuffer_.data() + slot * BlockBytes);
            }
            if (playPosition_ >= playTo_) {
                EndPlayback();
                return;
            }
        }
        const auto halfDone = [this](std::size_t first) {
            return std::all_of(playBufferDone_.begin() + first,
                               playBufferDone_.begin() + first + BlocksPerHalf,
                               [](bool done) { return done; });
        };
        if (halfDone(FirstHalf))
            FillPlayHalf(FirstHalf);
        if (halfDone(SecondHalf))
            FillPlayHalf(SecondHalf);
    } catch (const FileError& error) {
        StopPlayback();
        dialogs_.message(error.what());
    }
}

void WPlay::EndPlayback() {
    // Every change is made before messages run: a start clicked during that
    // call must find the playback ended, not be undone by what follows.
    device_.reset();
    nextPlayBlock_ = 0;
    UnprepareAll();
    state_.Editor.Apply(EditorEvent::PlaybackEnded);
    letMessagesRun_();
}

void WPlay::FillPlayHalf(std::size_t firstSlot) {
    for (std::size_t slot = firstSlot;
         slot < firstSlot + BlocksPerHalf && nextPlayBlock_ <= playTo_; ++slot) {
        if (!document_.ReadBlock(nextPlayBlock_, transferBuffer_.data() + slot * BlockBytes))
            return;
        QueuePlayBuffer(slot);
    }
}

void WPlay::QueuePlayBuffer(std::size_t slot) {
    WaveHeader& header = playHeaders_[slot];
    header.data = reinterpret_cast<char*>(transferBuffer_.data() + slot * BlockBytes);
    header.bufferLength = BlockBytes;
    header.bytesRecorded.store(0);
    header.user = nextPlayBlock_;
    header.done.store(false);
    device_.prepare(header);
    device_.write(header);
    ++nextPlayBlock_;
}

void WPlay::UnprepareAll() {
    for (WaveHeader& header : playHeaders_)
        device_.unprepare(header);
}

} // namespace tovrik
