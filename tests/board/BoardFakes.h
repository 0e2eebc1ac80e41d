// Fakes for the board tests: a recording media-command sender and a media
// player with chosen files.
#pragma once

#include "board/MediaCommands.h"
#include "board/MediaPlayer.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrik::test {

// Records every media command; the commands listed in failing answer with an error.
class RecordingCommandSender final : public MciCommandSender {
public:
    int MciSendString(const std::string& command) override {
        commands.push_back(command);
        return failing.contains(command) ? MciCannotOpenFile : MciSuccess;
    }

    std::vector<std::string> commands;
    std::set<std::string> failing;
};

// A player whose files are the paths in existingFiles; keeps the state a
// real player would have and a log of the calls.
class FakeMediaPlayer final : public MediaPlayer {
public:
    bool open(const std::string& path) override {
        close();
        calls.push_back("open " + path);
        if (!existingFiles.contains(path))
            return false;
        openPath = path;
        volume = 1000;
        return true;
    }
    bool play() override {
        calls.push_back("play");
        playing = openPath.has_value();
        return playing;
    }
    void setVolume(int newVolume) override {
        calls.push_back("volume " + std::to_string(newVolume));
        volume = newVolume;
    }
    void close() override {
        if (!openPath)
            return;
        calls.push_back("close");
        openPath.reset();
        playing = false;
    }

    std::set<std::string> existingFiles;
    std::vector<std::string> calls;
    std::optional<std::string> openPath;
    bool playing = false;
    int volume = 1000;
};

} // namespace tovrik::test
