/*
 * Builds the save dialog's single file-type entry from the save format. SaveTypeOf picks the file
 * type from the format's flags in a fixed order of precedence. SaveFilterOf turns that type's
 * settings into a "description|pattern" text and a default extension. ApplySaveFilter copies both
 * into a dialog request. WAV and MP3 share the code after the switch, where SavesAsWav separates
 * them.
 */
#include "recorder/export/SaveFilter.h"

namespace tovrik {
namespace {

// Turns the MP3 channel-mode number into its text with a trailing space. Any other value, 2 among
// them, gives an empty text, so the description runs straight on to the pattern.
std::string ModeText(std::int32_t mode) {
    switch (mode) {
    case 0:
        return "stereo ";
    case 1:
        return "joint stereo ";
    case 3:
        return "mono ";
    default:
        return "";
    }
}

// Any count other than 1, zero included, is described as stereo.
std::string ChannelText(std::uint16_t channels) {
    return channels == 1 ? "mono " : "stereo ";
}

} // namespace

// The flags are checked in this order, so a format with both Flac and Opus set saves as FLAC. With
// none of the three set, Wav alone gives WAV, while Wav together with MP3, or neither of them,
// gives MP3.
SaveType SaveTypeOf(const SaveFormatSettings& format) {
    if (format.Flac)
        return SaveType::Flac;
    if (format.Opus)
        return SaveType::Opus;
    if (format.Vorbis)
        return SaveType::Vorbis;
    return format.Wav && !format.MP3 ? SaveType::Wav : SaveType::Mp3;
}

SaveFilter SaveFilterOf(const SaveFormatSettings& format) {
    switch (SaveTypeOf(format)) {
    case SaveType::Flac:
        return {"FLAC " + std::to_string(format.FlacSamplePerSecond) + "Hz " +
                    std::to_string(format.FlacBitPerSample) + "bit " +
                    ChannelText(format.FlacChannels) + "(*.flac)|*.FLAC",
                "flac"};
    case SaveType::Opus:
        return {"Opus " + std::to_string(format.OpusBitRate) + " kbps " +
                    ChannelText(format.OpusChannels) + "(*.opus)|*.OPUS",
                "opus"};
    case SaveType::Vorbis:
        return {"Vorbis q" + std::to_string(format.VorbisQuality) + " " +
                    ChannelText(format.VorbisChannels) + "(*.ogg)|*.OGG",
                "ogg"};
    case SaveType::Wav:
    case SaveType::Mp3:
        break;
    }
    // For example, 44100 samples per second, 16 bits and 2 channels give "44100Hz 16bit stereo
    // (*.wav)|*.WAV".
    if (SavesAsWav(format)) {
        const std::string channels = format.Channels == 1 ? "mono " : "stereo ";
        return {std::to_string(format.SamplePerSecond) + "Hz " +
                    std::to_string(format.BitPerSample) + "bit " + channels + "(*.wav)|*.WAV",
                "wav"};
    }
    // With VBR on, the minimum and maximum are shown instead of BitRate: MinBitRate 32, MaxBitRate
    // 320 and Mode 1 give "VBR 32-320 kbps joint stereo (*.mp3)|*.MP3".
    const std::string rate = format.VBR ? "VBR " + std::to_string(format.MinBitRate) + "-" +
                                              std::to_string(format.MaxBitRate)
                                        : std::to_string(format.BitRate);
    return {rate + " kbps " + ModeText(format.Mode) + "(*.mp3)|*.MP3", "mp3"};
}

void ApplySaveFilter(const SaveFormatSettings& format, Dialogs::SaveRequest& dialog) {
    const SaveFilter filter = SaveFilterOf(format);
    dialog.filter = filter.Filter;
    dialog.defaultExtension = filter.DefaultExtension;
}

} // namespace tovrik
