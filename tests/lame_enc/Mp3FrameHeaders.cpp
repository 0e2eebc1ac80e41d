/*
 * Walks an encoded byte vector from its first byte as a chain of MPEG-1 layer III frames.
 * ReadHeader decodes the four header bytes at an offset, works out the frame's length from bit
 * rate, sample rate and padding, and reads main_data_begin from the side information.
 * ReadMp3Frames then jumps by that length to the next header until one fails to read. A stream
 * counts as whole only when the last frame ends exactly at the vector's end.
 */
#include "tests/lame_enc/Mp3FrameHeaders.h"

#include <array>
#include <optional>

namespace tovrik::test {
namespace {

constexpr int Mpeg1 = 3;
constexpr int LayerIII = 1;
// Index 0 (free format) and index 15 both give 0, which ReadHeader rejects; e.g. index 9 is 128
// kbit/s, a 417-byte frame at 44100 Hz (144*128000/44100 truncated), 418 with padding.
constexpr std::array<int, 16> Mpeg1LayerIIIKbps{0,   32,  40,  48,  56,  64,  80,  96,
                                                112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<int, 4> Mpeg1Rates{44100, 48000, 32000, 0};

std::optional<Mp3FrameHeader> ReadHeader(const std::vector<std::uint8_t>& stream,
                                         std::size_t offset) {
    if (offset + 4 > stream.size())
        return std::nullopt;
    const std::uint32_t bits = std::uint32_t(stream[offset]) << 24 |
                               std::uint32_t(stream[offset + 1]) << 16 |
                               std::uint32_t(stream[offset + 2]) << 8 | stream[offset + 3];
    // The top 11 bits must all be set, the frame sync; anything else is not a header.
    if ((bits >> 21) != 0x7FF)
        return std::nullopt;
    Mp3FrameHeader header;
    header.versionBits = (bits >> 19) & 3;
    header.layerBits = (bits >> 17) & 3;
    header.hasCrc = ((bits >> 16) & 1) == 0;
    const int bitRateIndex = (bits >> 12) & 15;
    const int rateIndex = (bits >> 10) & 3;
    header.padding = (bits >> 9) & 1;
    header.privateBit = (bits >> 8) & 1;
    header.channelMode = (bits >> 6) & 3;
    header.copyright = (bits >> 3) & 1;
    header.original = (bits >> 2) & 1;
    header.emphasis = bits & 3;
    // Only MPEG-1 layer III frames are followed; anything else ends the walk.
    if (header.layerBits != LayerIII || header.versionBits != Mpeg1)
        return std::nullopt;
    header.bitRateKbps = Mpeg1LayerIIIKbps[bitRateIndex];
    header.sampleRate = Mpeg1Rates[rateIndex];
    if (header.bitRateKbps == 0 || header.sampleRate == 0)
        return std::nullopt;
    // 1152 samples a frame: 144 bytes per kbit/s at 1 kHz.
    header.length = static_cast<std::size_t>(144 * header.bitRateKbps * 1000 / header.sampleRate) +
                    (header.padding ? 1 : 0);
    // Side information starts after the 4-byte header and, when the protection bit is clear, a
    // 2-byte CRC.
    const std::size_t sideInfo = offset + 4 + (header.hasCrc ? 2 : 0);
    if (sideInfo + 2 > stream.size())
        return std::nullopt;
    // main_data_begin is the first 9 bits of side information, so the 16 bits read are shifted
    // right by 7.
    header.mainDataBegin = (stream[sideInfo] << 8 | stream[sideInfo + 1]) >> 7;
    header.offset = offset;
    return header;
}

} // namespace

Mp3Frames ReadMp3Frames(const std::vector<std::uint8_t>& stream) {
    Mp3Frames result;
    std::size_t offset = 0;
    // The walk stops at the first offset with no valid header, which includes the end of the
    // stream and any junk between frames.
    while (const auto header = ReadHeader(stream, offset)) {
        result.frames.push_back(*header);
        offset += header->length;
    }
    // An empty vector, or a stream whose frames overrun or stop short of its end, gives false.
    result.coversWholeStream = !result.frames.empty() && offset == stream.size();
    return result;
}

} // namespace tovrik::test
