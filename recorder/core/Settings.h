// The INI settings file: read at start, written at close. Used by the recorder
// window.
#pragma once

#include "recorder/core/global.h"

#include <array>
#include <string>
#include <string_view>

namespace tovrik {

// The recording-mode box CmbBoxTime holds these items in this order; index 0
// is continuous recording, the others are loop lengths.
inline constexpr int RecordingModeCount = 8;
const std::array<std::string_view, RecordingModeCount>& RecordingModeItems();

// The settings file beside the program: its full path with ".INI" appended.
std::string SettingsPath(const std::string& programPath);

// The settings file to read and write: the one beside the program when it can
// be written there (the file is writable, or absent in a writable folder), so
// that a copy of the program in a folder of its own keeps its settings with
// it. Otherwise "TovrikRecorder/TovrikRecorder.INI" under the user's
// configuration folder; with no configuration folder known, the one beside
// the program, whose write error is then reported.
std::string ChooseSettingsFile(const std::string& programPath, const std::string& configFolder);

// What reading the settings file gives beside the state.
struct SettingsRead {
    int recordingModeIndex = 0; // for CmbBoxTime
    // Why the file was not read (not a regular file, above 1 MiB, a read
    // error), to be told to the user once; empty when it was read or missing.
    std::string problem;
};

// Reads every setting from the INI file into the state, as the platform's
// profile functions read: of a key given twice the first counts, and a value
// in double quotes is read without them. A missing file or key, a file that
// cannot be read, or a value that is not a whole number in the target's
// range, gives the default. An index outside 0..7 reads as 0 ("Continuous"),
// a colour scheme outside 1..5 as 1.
SettingsRead ReadSettings(SharedState& state, const std::string& iniPath);

// Writes every setting, keeping the file's other entries (not those of a
// file that could not be read), and creates the file's folder when it is
// missing. The output folder is written so that any folder name reads back
// unchanged. The whole file is written at once; a
// failure throws FileError naming the file.
void WriteSettings(const SharedState& state, const std::string& iniPath, int recordingModeIndex);

// Turns the recording-mode index into LoopMode, LoopMinutes, TimeScaleMinutes
// and LoopHalves. "Continuous" keeps LoopMinutes; an index outside 0..7 is
// taken as "Continuous".
void ApplyRecordingMode(SharedState& state, int index);

} // namespace tovrik
