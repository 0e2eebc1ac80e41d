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

// The filter for the save format. A format with neither Wav nor MP3 set
// (only a hand-edited settings file holds one) is saved as MP3.
SaveFilter SaveFilterOf(const SaveFormatSettings& format);

// Gives a save dialog the filter and default extension of the save format.
void ApplySaveFilter(const SaveFormatSettings& format, Dialogs::SaveRequest& dialog);

// True when the format is saved as WAV; false for MP3.
inline bool SavesAsWav(const SaveFormatSettings& format) {
    return format.Wav && !format.MP3;
}

} // namespace tovrik
