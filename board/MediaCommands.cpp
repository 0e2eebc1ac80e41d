/*
 * Splits each command at its first space into a verb and the rest, then dispatches on the verb.
 * openAlias_ holds the one open alias: Open sets it only after the player opens the file, Close
 * clears it, and Play and SetAudio refuse any other alias.
 */
#include "board/MediaCommands.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace tovrik {

namespace {

bool IsWord(std::string_view text) {
    return !text.empty() && text.find(' ') == std::string_view::npos;
}

} // namespace

int MediaCommandInterpreter::MciSendString(const std::string& command) {
    const auto space = command.find(' ');
    // A lone word such as "close" with no arguments is rejected before dispatch.
    if (space == std::string::npos)
        return MciMissingParameter;
    const std::string verb = command.substr(0, space);
    const std::string arguments = command.substr(space + 1);
    if (verb == "open")
        return Open(arguments);
    if (verb == "play")
        return Play(arguments);
    if (verb == "setaudio")
        return SetAudio(arguments);
    if (verb == "close")
        return Close(arguments);
    return MciUnrecognizedCommand;
}

int MediaCommandInterpreter::Open(const std::string& arguments) {
    static constexpr std::string_view separator = " alias ";
    // The last " alias " is taken, so a path containing that text still parses. An at of 0 means
    // the path is empty.
    const auto at = arguments.rfind(separator);
    if (at == std::string::npos || at == 0)
        return MciMissingParameter;
    const std::string alias = arguments.substr(at + separator.size());
    if (!IsWord(alias))
        return MciMissingParameter;
    // A second open is refused while one is held, even under the same alias.
    if (!openAlias_.empty())
        return MciDuplicateAlias;
    if (!player_.open(arguments.substr(0, at)))
        return MciCannotOpenFile;
    openAlias_ = alias;
    return MciSuccess;
}

int MediaCommandInterpreter::Play(const std::string& arguments) {
    if (openAlias_.empty() || arguments != openAlias_)
        return MciUnknownAlias;
    return player_.play() ? MciSuccess : MciCannotPlay;
}

int MediaCommandInterpreter::SetAudio(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string alias, volumeWord, toWord, value, extra;
    words >> alias >> volumeWord >> toWord >> value;
    // Exactly four words are needed: fewer leave value empty, and a fifth is read into extra.
    if (value.empty() || (words >> extra))
        return MciMissingParameter;
    if (openAlias_.empty() || alias != openAlias_)
        return MciUnknownAlias;
    if (volumeWord != "volume" || toWord != "to")
        return MciUnrecognizedCommand;
    int volume = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, volume);
    // The whole word must parse as a number in 0..1000: "50x" stops early, and "-1" or "1001"
    // falls outside the range.
    if (error != std::errc{} || stop != end || volume < 0 || volume > 1000)
        return MciOutOfRange;
    player_.setVolume(volume);
    return MciSuccess;
}

int MediaCommandInterpreter::Close(const std::string& arguments) {
    if (openAlias_.empty() || arguments != openAlias_)
        return MciUnknownAlias;
    player_.close();
    openAlias_.clear();
    return MciSuccess;
}

} // namespace tovrik
