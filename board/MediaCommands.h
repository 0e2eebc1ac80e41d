// The media command interpreter behind MciSendString: parses the board's four
// command strings and drives a MediaPlayer. Used by Mcidevice and the board's main.
#pragma once

#include "board/MediaPlayer.h"

#include <string>

namespace tovrik {

// Results of a media command; 0 is success.
enum MciResult : int {
    MciSuccess = 0,
    MciUnrecognizedCommand,
    MciMissingParameter,
    MciUnknownAlias,
    MciDuplicateAlias,
    MciCannotOpenFile,
    MciCannotPlay,
    MciOutOfRange,
};

// Whatever carries out media command strings.
class MciCommandSender {
public:
    virtual ~MciCommandSender() = default;
    virtual int MciSendString(const std::string& command) = 0;
};

// Carries out the media command strings on one player, one device at a time:
//   open <path> alias <alias>     (the path is everything between them, spaces included)
//   play <alias>
//   setaudio <alias> volume to <0..1000>
//   close <alias>
class MediaCommandInterpreter final : public MciCommandSender {
public:
    explicit MediaCommandInterpreter(MediaPlayer& player) : player_(player) {}

    int MciSendString(const std::string& command) override;

private:
    int Open(const std::string& arguments);
    int Play(const std::string& arguments);
    int SetAudio(const std::string& arguments);
    int Close(const std::string& arguments);

    MediaPlayer& player_;
    std::string openAlias_; // empty while nothing is open
};

} // namespace tovrik
