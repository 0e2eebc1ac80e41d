// The playback engine (unit WPlay): the document played through wave-output
// device 0 from the editor's timer. Used by TFormEdit.
#pragma once

#include "recorder/core/global.h"
#include "recorder/editor/EditDocument.h"
#include "recorder/platform/Dialogs.h"
#include "recorder/platform/WaveOut.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tovrik {

// Plays the editor's document, whole or the selection, through wave-output
// device 0. There is no callback and no thread: the editor's 100 ms timer
// calls PlaybackTick, which polls the forty queued one-Block buffers,
// refills a half of twenty once all of it has played, moves the play
// position and keeps the extremes of the last Block played for the play
// meter. Blocks are read through the segment table when queued, so
// what is heard is the current undo level.
class WPlay {
public:
    static constexpr std::size_t SlotCount = 2 * BlocksPerHalf;

    // letMessagesRun lets pending window messages run.
    WPlay(SharedState& state, EditDocument& document, WaveOut& device, Dialogs& dialogs,
          std::function<void()> letMessagesRun);
    ~WPlay();
    WPlay(const WPlay&) = delete;
    WPlay& operator=(const WPlay&) = delete;

    // Opens the device unless open; a failure is shown with the device's
    // own text, and the editor then works without sound.
    void OpenPlayback();
    // Flushes the device, unprepares every buffer and closes it.
    void ClosePlayback();
    // The device volume (see WaveOut), 0 while the device is not open.
    std::uint32_t GetPlaybackVolume();
    void SetPlaybackVolume(std::uint32_t volume);

    // Start a playback of Blocks 1..LengthBlocks, or of the selection (from
    // SelStart to the end when there is no selection). Nothing is queued
    // before the next tick; nothing happens while the device is not open.
    void StartPlayAll();
    void StartPlaySelection();
    // Ends a playback at once: IsPlaying is cleared and the device flushed.
    void StopPlayback();
    void PlaybackTick();

    bool OutputOpen() const { return outputOpen_; }
    bool IsPlaying() const { return state_.Editor.IsPlaying(); }
    std::uint32_t PlayFrom() const { return playFrom_; }
    std::uint32_t PlayTo() const { return playTo_; }
    std::uint32_t NextPlayBlock() const { return nextPlayBlock_; }
    // The highest Block of this playback that the device has finished.
    std::uint32_t PlayPosition() const { return playPosition_; }
    // The extremes of that Block, for the play meter; silence while nothing
    // plays.
    BlockExtremes MeterLevels() const { return IsPlaying() ? meterLevels_ : BlockExtremes{}; }

private:
    void StartPlayback(std::uint32_t from, std::uint32_t to);
    void EndPlayback();
    void FillPlayHalf(std::size_t firstSlot);
    void QueuePlayBuffer(std::size_t slot);
    void UnprepareAll();

    SharedState& state_;
    EditDocument& document_;
    WaveOut& device_;
    Dialogs& dialogs_;
    std::function<void()> letMessagesRun_;

    bool outputOpen_ = false;
    std::uint32_t playFrom_ = 0;
    std::uint32_t playTo_ = 0;
    std::uint32_t nextPlayBlock_ = 0;
    std::uint32_t playPosition_ = 0;
    BlockExtremes meterLevels_;
    std::vector<std::uint8_t> transferBuffer_;
    std::array<WaveHeader, SlotCount> playHeaders_;
    std::array<bool, SlotCount> playBufferDone_{};
};

} // namespace tovrik
