// Reading the MPEG frame headers of an encoded stream, for the lame_enc tests.
#pragma once

#include <cstdint>
#include <vector>

namespace tovrik::test {

// The fields of one MPEG audio frame header, and the first field of its
// side information.
struct Mp3FrameHeader {
    int versionBits = 0; // 3: MPEG-1
    int layerBits = 0;   // 1: layer III
    bool hasCrc = false; // the protection bit clear
    int bitRateKbps = 0;
    int sampleRate = 0;
    bool padding = false;
    bool privateBit = false;
    int channelMode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool copyright = false;
    bool original = false;
    int emphasis = 0;
    int mainDataBegin = 0; // layer III: where the frame's audio data starts in the reservoir
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct Mp3Frames {
    std::vector<Mp3FrameHeader> frames;
    // True when the frames follow each other from the first byte to the
    // last with nothing else in between.
    bool coversWholeStream = false;
};

// Reads an MPEG-1 layer III stream frame by frame from its first byte.
Mp3Frames ReadMp3Frames(const std::vector<std::uint8_t>& stream);

} // namespace tovrik::test
