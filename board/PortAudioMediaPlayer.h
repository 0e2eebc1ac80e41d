// The real media player: a decoded MP3 played through PortAudio. Created by the
// board's main.
#pragma once

#include "board/MediaPlayer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace tovrik {

// Plays MP3 files on the default output device: the whole file is decoded
// into memory at open, and PortAudio's callback thread plays it from there.
class PortAudioMediaPlayer final : public MediaPlayer {
public:
    // Sees every block the callback hands to the device, on the audio thread.
    using OutputTap = std::function<void(std::span<const std::int16_t> block)>;

    explicit PortAudioMediaPlayer(OutputTap tap = {});
    ~PortAudioMediaPlayer() override;
    PortAudioMediaPlayer(const PortAudioMediaPlayer&) = delete;
    PortAudioMediaPlayer& operator=(const PortAudioMediaPlayer&) = delete;

    bool open(const std::string& path) override;
    bool play() override;
    void setVolume(int volume) override;
    void close() override;

    bool isOpen() const { return sound_ != nullptr; }
    bool isPlaying() const;
    std::size_t positionFrames() const;
    std::size_t lengthFrames() const;

private:
    struct OpenSound;

    bool initialised_ = false;
    OutputTap tap_;
    std::unique_ptr<OpenSound> sound_;
};

} // namespace tovrik
