// The save dialogs' file-type filter for the save format. Used by the save
// flow and by the windows' BuildSaveFilter.
#pragma once

#include "recorder/core/global.h"
#include "recorder/platform/Dialogs.h"

#include <string>

namespace tovrik {

// The one file-type entry of the save dialogs: a description of the chosen
// format with its pattern, and the extension a typed name gets.
struct SaveFilter {
    std::string Filter; // "description|pattern"
    std::string DefaultExtension;
    bool operator==(const SaveFilter&) const = default;
};

// The filter for the save format.
SaveFilter SaveFilterOf(const SaveFormatSettings& format);

// Gives a save dialog the filter and default extension of the save format.
void ApplySaveFilter(const SaveFormatSettings& format, Dialogs::SaveRequest& dialog);

// The file type a save format writes. FLAC, Opus and Vorbis are chosen by
// flags of their own, which a settings file of before them lacks; without
// one, a format with neither Wav nor MP3 set (only a hand-edited settings
// file holds one) is saved as MP3.
enum class SaveType { Wav, Mp3, Flac, Opus, Vorbis };
SaveType SaveTypeOf(const SaveFormatSettings& format);

// True when the format is saved as WAV.
inline bool SavesAsWav(const SaveFormatSettings& format) {
    return SaveTypeOf(format) == SaveType::Wav;
}

} // namespace tovrik
