#include "recorder/export/SaveFilter.h"

namespace tovrik {
namespace {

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

} // namespace

SaveFilter SaveFilterOf(const SaveFormatSettings& format) {
    if (SavesAsWav(format)) {
        const std::string channels = format.Channels == 1 ? "mono " : "stereo ";
        return {std::to_string(format.SamplePerSecond) + "Hz " +
                    std::to_string(format.BitPerSample) + "bit " + channels + "(*.wav)|*.WAV",
                "wav"};
    }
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
