/*
 * Builds the MPEG-1 layer III frame that carries the Xing or Info tag and LAME's extension.
 * InfoTagSettingsOf reads a configured LAME context once, choosing the tag frame's bit rate and
 * header and packing the settings into bytes. PlaceholderFrame gives that frame empty, to stand
 * first in the file while encoding runs, and InfoTagFrame later fills a frame of the same size
 * from a StreamSummary of the finished stream. Crc16 serves both the music CRC, carried across
 * calls in its crc argument, and the tag's own CRC.
 */
#include "lame_enc/InfoTag.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tovrik {
namespace {

// MPEG-1 layer III bit rates in header order; a rate's header index is its position plus one, so
// 128 at position 8 is index 9.
constexpr std::array<int, 14> Mpeg1Kbps{32,  40,  48,  56,  64,  80,  96,
                                        112, 128, 160, 192, 224, 256, 320};
// Tag name, flags, frames, bytes, seek table, quality.
constexpr std::uint32_t XingBytes = 4 + 4 + 4 + 4 + 100 + 4;
// The extension ends with the tag's own CRC in its last two bytes.
constexpr std::uint32_t LameExtensionBytes = 36;
constexpr std::uint32_t TagCrcOffsetInExtension = 34;
constexpr std::uint32_t FramesFlag = 1, BytesFlag = 2, SeekTableFlag = 4, QualityFlag = 8;
// One seek table entry per percent of the duration.
constexpr int TocEntries = 100;
// VBR streams get their tag in a 128 kbit/s frame, as LAME gives it.
constexpr int VbrTagKbps = 128;

// The MPEG-1 sample rate index; 44100 and every rate other than 48000 and 32000 give 0.
int SampleRateIndex(int rate) {
    return rate == 48000 ? 1 : rate == 32000 ? 2 : 0;
}

// Frame length without the padding byte, rounded down: 128 kbit/s at 44100 Hz gives 144 * 128000 /
// 44100 = 417 bytes.
std::uint32_t FrameBytesAt(int kbps, int rate) {
    return static_cast<std::uint32_t>(144 * kbps * 1000 / rate);
}

// The tag frame's bit rate: the stream's own for CBR, so that the file stays
// constant, unless that frame is too small for the tag.
int TagKbps(const lame_global_flags* lame, std::uint32_t needed) {
    const int rate = lame_get_out_samplerate(lame);
    const int wanted = lame_get_VBR(lame) == vbr_off ? lame_get_brate(lame) : VbrTagKbps;
    // Takes the smallest rate at least the wanted one whose frame holds the tag: a stereo CBR
    // stream of 48 kbit/s at 44100 Hz needs 192 bytes, gets 156 at 48 and 182 at 56, so its tag
    // frame is 64 kbit/s with 208 bytes.
    for (const int kbps : Mpeg1Kbps)
        if (kbps >= wanted && FrameBytesAt(kbps, rate) >= needed)
            return kbps;
    // When no frame is large enough, the highest rate is used.
    return Mpeg1Kbps.back();
}

// The method number the extension stores; unlisted modes give 0.
std::uint8_t Method(vbr_mode mode) {
    switch (mode) {
    case vbr_off:
        return 1;
    case vbr_abr:
        return 2;
    case vbr_rh:
        return 3;
    case vbr_mtrh:
        return 4;
    case vbr_mt:
        return 5;
    default:
        return 0;
    }
}

// Keeps a value within one byte, so 300 is stored as 255 and -5 as 0.
std::uint8_t Byte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Writes the lowest `bytes` bytes of value, most significant first.
void PutBigEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// Entry i: where the audio at i % of the duration starts, in 256ths of the
// file.
void PutSeekTable(std::uint8_t* at, std::uint32_t tagBytes, const StreamSummary& stream) {
    // Counts the tag frame too, so entries are positions in the whole file.
    const std::uint64_t fileBytes = tagBytes + stream.audioBytes;
    const std::size_t frames = stream.frameBytes.size();
    std::uint64_t offset = tagBytes;
    // The frame index persists across entries, so each frame's length is added once.
    std::size_t frame = 0;
    at[0] = 0;
    for (int i = 1; i < TocEntries; ++i) {
        for (const std::size_t due = frames * static_cast<std::size_t>(i) / TocEntries; frame < due;
             ++frame)
            offset += stream.frameBytes[frame];
        // With 1000 frames of 418 bytes behind a 418-byte tag, entry 50 is (418 + 500 * 418) * 256
        // / 418418 = 128.
        at[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(offset * 256 / fileBytes, 255));
    }
}

} // namespace

InfoTagSettings InfoTagSettingsOf(const lame_global_flags* lame) {
    InfoTagSettings settings;
    const MPEG_mode mode = lame_get_mode(lame);
    // The tag starts after the 4-byte header and the side information, 17 bytes for mono and 32
    // otherwise.
    settings.sideInfoBytes = mode == MONO ? 17 : 32;
    const int rate = lame_get_out_samplerate(lame);
    // For stereo this asks for 4 + 32 + 120 + 36 = 192 bytes.
    const int kbps = TagKbps(lame, 4 + settings.sideInfoBytes + XingBytes + LameExtensionBytes);
    const auto kbpsIndex = static_cast<std::uint8_t>(
        std::find(Mpeg1Kbps.begin(), Mpeg1Kbps.end(), kbps) - Mpeg1Kbps.begin() + 1);
    settings.frameBytes = FrameBytesAt(kbps, rate);
    // MPEG-1 layer III without CRC, no padding, the stream's mode and bits.
    settings.header = {0xFF, 0xFB,
                       static_cast<std::uint8_t>(kbpsIndex << 4 | SampleRateIndex(rate) << 2 |
                                                 (lame_get_extension(lame) ? 1 : 0)),
                       static_cast<std::uint8_t>(
                           static_cast<int>(mode) << 6 | (lame_get_copyright(lame) ? 1 : 0) << 3 |
                           (lame_get_original(lame) ? 1 : 0) << 2 | (lame_get_emphasis(lame) & 3))};
    const vbr_mode vbr = lame_get_VBR(lame);
    settings.vbr = vbr != vbr_off;
    settings.method = Method(vbr);
    // A VBR quality of 4 with quality 2 gives 100 - 40 - 2 = 58.
    settings.quality = Byte(100 - 10 * lame_get_VBR_q(lame) - lame_get_quality(lame));
    // Rounds to hundreds of Hz: 16550 Hz gives 166.
    settings.lowpass = Byte((lame_get_lowpassfreq(lame) + 50) / 100);
    settings.athType = static_cast<std::uint8_t>(lame_get_ATHtype(lame) & 0x0F);
    settings.kbps = Byte(vbr == vbr_off   ? lame_get_brate(lame)
                         : vbr == vbr_abr ? lame_get_VBR_mean_bitrate_kbps(lame)
                                          : lame_get_VBR_min_bitrate_kbps(lame));
    // Mono 0, stereo 1, dual channel 2, any other mode 3.
    settings.stereoMode = mode == MONO ? 0 : mode == STEREO ? 1 : mode == DUAL_CHANNEL ? 2 : 3;
    const int inputRate = lame_get_in_samplerate(lame);
    // Buckets the input rate, so 22050 Hz gives 0 and 96000 Hz gives 3.
    settings.sourceRate = inputRate <= 32000   ? 0
                          : inputRate <= 44100 ? 1
                          : inputRate <= 48000 ? 2
                                               : 3;
    return settings;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc) {
    // The table is built once, on the first call.
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> entries{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = value & 1 ? (value >> 1) ^ 0xA001 : value >> 1;
            entries[i] = static_cast<std::uint16_t>(value);
        }
        return entries;
    }();
    // Starting from the given crc lets the music's CRC be fed chunk by chunk.
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

std::vector<std::uint8_t> PlaceholderFrame(const InfoTagSettings& settings) {
    // All bytes after the header stay zero, which is what both frames leave empty.
    std::vector<std::uint8_t> frame(settings.frameBytes, 0);
    std::copy(settings.header.begin(), settings.header.end(), frame.begin());
    return frame;
}

std::vector<std::uint8_t> InfoTagFrame(const InfoTagSettings& settings,
                                       const StreamSummary& stream) {
    std::vector<std::uint8_t> frame = PlaceholderFrame(settings);
    std::uint8_t* xing = frame.data() + 4 + settings.sideInfoBytes;
    std::memcpy(xing, settings.vbr ? "Xing" : "Info", 4);
    // All four flags are set, so frames, bytes, seek table and quality are all present.
    PutBigEndian(xing + 4, FramesFlag | BytesFlag | SeekTableFlag | QualityFlag, 4);
    PutBigEndian(xing + 8, static_cast<std::uint32_t>(stream.frameBytes.size()), 4);
    // The tag frame plus the audio: the whole file's size.
    const std::uint64_t fileBytes = settings.frameBytes + stream.audioBytes;
    PutBigEndian(xing + 12, static_cast<std::uint32_t>(fileBytes), 4);
    PutSeekTable(xing + 16, settings.frameBytes, stream);
    PutBigEndian(xing + 116, settings.quality, 4);

    std::uint8_t* lame = xing + XingBytes;
    const std::string version = std::string("LAME") + get_lame_short_version();
    // The version is cut to 9 bytes; a shorter one leaves the placeholder's zeros after it.
    std::memcpy(lame, version.data(), std::min<std::size_t>(version.size(), 9));
    lame[9] = settings.method; // tag revision 0
    lame[10] = settings.lowpass;
    // 11..18: peak amplitude and replay gains, not measured.
    lame[19] = settings.athType;
    lame[20] = settings.kbps;
    // Delay and padding take 12 bits each, capped at 4095: delay 576 and padding 1000 give the
    // bytes 24 03 E8.
    PutBigEndian(lame + 21,
                 std::min<std::uint32_t>(stream.encoderDelay, 4095) << 12 |
                     std::min<std::uint32_t>(stream.encoderPadding, 4095),
                 3);
    lame[24] = static_cast<std::uint8_t>(settings.sourceRate << 6 | settings.stereoMode << 2);
    // 25..27: MP3 gain, surround and preset, none.
    PutBigEndian(lame + 28, static_cast<std::uint32_t>(fileBytes), 4);
    // The music CRC comes from the caller's StreamSummary.
    PutBigEndian(lame + 32, stream.musicCrc, 2);
    const auto crcOffset = static_cast<std::size_t>(lame + TagCrcOffsetInExtension - frame.data());
    // The tag CRC covers every byte before its own field, 190 bytes for a stereo frame.
    PutBigEndian(lame + TagCrcOffsetInExtension, Crc16(frame.data(), crcOffset), 2);
    return frame;
}

} // namespace tovrik
