/*
 * Builds the media command strings for the one alias and hands each to the sender.
 */
#include "board/Mcidevice.h"

namespace tovrik {

namespace {

constexpr const char* CloseCommand = "close mediaDevice";

} // namespace

void Mcidevice::MciClose() {
    sender_.MciSendString(CloseCommand);
}

void Mcidevice::MciOpenAndPlay(const std::string& path, std::uint8_t volume) {
    // Closing first frees the alias, since the interpreter refuses an open while one is held.
    sender_.MciSendString(CloseCommand);
    if (sender_.MciSendString("open " + path + " alias mediaDevice") != MciSuccess) {
        sender_.MciSendString(CloseCommand);
        return;
    }
    MciSetVolume(volume);
    sender_.MciSendString("play mediaDevice");
}

void Mcidevice::MciSetVolume(std::uint8_t volume) {
    // Three decimal digits followed by a literal zero give ten times the value: 75 is sent as
    // "0750" and 255 as "2550".
    const std::string digits{static_cast<char>('0' + volume / 100),
                             static_cast<char>('0' + volume % 100 / 10),
                             static_cast<char>('0' + volume % 10), '0'};
    sender_.MciSendString("setaudio mediaDevice volume to " + digits);
}

} // namespace tovrik
