// The real media player: MP3 files streamed through PortAudio. Created by the
// board's main.
#pragma once

#include "board/MediaPlayer.h"
#include "common/StreamLabel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace tovrik {

class SampleRing;

// Plays MP3 files on the default output device. Opening decodes only the
// first frames; a decoding thread of the sound (StreamingSound) keeps a
// bounded ring ahead of PortAudio's callback thread, which plays from it.
class PortAudioMediaPlayer final : public MediaPlayer {
public:
    // Sees the frames of the sound in every block the callback hands to the
    // device (not the silence of an underrun or past the end), on the audio
    // thread.
    using OutputTap = std::function<void(std::span<const std::int16_t> block)>;

    // The streams are shown to the sound server with label.
    explicit PortAudioMediaPlayer(OutputTap tap = {}, std::optional<StreamLabel> label = {});
    ~PortAudioMediaPlayer() override;
    PortAudioMediaPlayer(const PortAudioMediaPlayer&) = delete;
    PortAudioMediaPlayer& operator=(const PortAudioMediaPlayer&) = delete;

    bool open(const std::string& path) override;
    bool play() override;
    void setVolume(int volume) override;
    void close() override;

    bool isOpen() const { return sound_ != nullptr; }
    bool isPlaying() const;
    // Frames handed to the device so far.
    std::size_t positionFrames() const;
    // Frames decoded so far: the sound's length once its decoding has ended.
    std::size_t decodedFrames() const;
    // The ring between decoding and playing; for checking that it stays bounded.
    const SampleRing* ring() const;

private:
    struct OpenSound;

    bool initialised_ = false;
    OutputTap tap_;
    std::optional<StreamLabel> label_;
    std::unique_ptr<OpenSound> sound_;
};

} // namespace tovrik
