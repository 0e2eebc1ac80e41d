// The interface of one sound file opened for playback. Implemented by
// PortAudioMediaPlayer and by the tests' fake player; driven by MediaCommands.
#pragma once

#include <string>

namespace tovrik {

// One sound file opened for playback: what the media commands drive.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Opens the file at path (UTF-8) and checks that it plays; false when it
    // is missing, not a regular file, cannot be decoded or no output is
    // available. Returns at once whatever the file's length. A sound already
    // open is closed first.
    virtual bool open(const std::string& path) = 0;
    // Starts playing in the background from the current position and returns at once.
    virtual bool play() = 0;
    // Volume 0..1000, applied at once, also while playing.
    virtual void setVolume(int volume) = 0;
    // Stops and releases the open sound; nothing happens when none is open.
    virtual void close() = 0;
};

} // namespace tovrik
