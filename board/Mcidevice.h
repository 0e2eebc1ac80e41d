// The board's media procedures (unit Mcidevice): close, open and play, set
// volume, as command strings. Used by the board window (Unit1).
#pragma once

#include "board/MediaCommands.h"

#include <cstdint>
#include <string>

namespace tovrik {

// The board's three media procedures: one sound at a time, always under
// the alias "mediaDevice". Results other than the open's are ignored.
class Mcidevice {
public:
    explicit Mcidevice(MciCommandSender& sender) : sender_(sender) {}

    void MciClose();
    // Closes what is open, opens path and plays it at volume (0..255,
    // sent as ten times its value). A failed open closes the alias again and
    // does nothing more.
    void MciOpenAndPlay(const std::string& path, std::uint8_t volume);
    void MciSetVolume(std::uint8_t volume);

private:
    MciCommandSender& sender_;
};

} // namespace tovrik
