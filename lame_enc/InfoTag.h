// The info tag frame (Xing/Info with LAME's extension) that opens an MP3
// file: frame count, byte count, seek table, encoder delay and padding and
// the two CRCs, so that players know the length and play it gapless. Used by
// the tagging encoder (InfoTagEncoder).
#pragma once

#include <lame/lame.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tovrik {

// What the tag says of the encoder's settings, and the frame that holds it:
// read from a configured context before it encodes.
struct InfoTagSettings {
    std::array<std::uint8_t, 4> header{}; // the tag frame's MPEG header
    std::uint32_t frameBytes = 0;
    std::uint32_t sideInfoBytes = 0;
    bool vbr = false; // "Xing" for VBR and ABR, "Info" for CBR
    std::uint8_t method = 0;
    std::uint8_t quality = 0;
    std::uint8_t lowpass = 0; // in 100 Hz
    std::uint8_t athType = 0;
    std::uint8_t kbps = 0; // CBR: the bit rate; ABR: the mean; VBR: the minimum
    std::uint8_t stereoMode = 0;
    std::uint8_t sourceRate = 0;
};

InfoTagSettings InfoTagSettingsOf(const lame_global_flags* lame);

// The audio frames of a complete stream, as the file holds them after the
// tag frame.
struct StreamSummary {
    std::vector<std::uint16_t> frameBytes; // one length per audio frame
    std::uint64_t audioBytes = 0;
    std::uint16_t musicCrc = 0; // CRC-16 of the audio frames' bytes
    std::uint32_t encoderDelay = 0;
    std::uint32_t encoderPadding = 0;
};

// CRC-16 with the polynomial 0x8005, bits taken least significant first,
// from `crc`: the CRC of the tag and of the music.
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc = 0);

// The frame that stands in front of the audio until the stream is complete:
// the tag frame's header and silence, which plays as one silent frame.
std::vector<std::uint8_t> PlaceholderFrame(const InfoTagSettings& settings);

// The complete tag frame, the same size as the placeholder.
std::vector<std::uint8_t> InfoTagFrame(const InfoTagSettings& settings,
                                       const StreamSummary& stream);

} // namespace tovrik
