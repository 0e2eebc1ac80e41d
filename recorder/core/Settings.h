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

// Reads every setting from the INI file into the state and returns the
// recording-mode index for CmbBoxTime. A missing file or key, or a value that
// is not a whole number in the target's range, gives the default. An index
// outside 0..7 reads as 0 ("Continuous"), a colour scheme outside 1..5 as 1.
int ReadSettings(SharedState& state, const std::string& iniPath);

// Writes every setting, keeping the file's other entries, and creates the
// file's folder when it is missing. The whole file is written at once; a
// failure throws FileError naming the file.
void WriteSettings(const SharedState& state, const std::string& iniPath, int recordingModeIndex);

// Turns the recording-mode index into LoopMode, LoopMinutes, TimeScaleMinutes
// and LoopHalves. "Continuous" keeps LoopMinutes; an index outside 0..7 is
// taken as "Continuous".
void ApplyRecordingMode(SharedState& state, int index);

} // namespace tovrik
