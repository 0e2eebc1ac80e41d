// The INI settings file: read at start, written whenever a setting changes
// and at close. Used by the recorder window.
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
// be written there (its folder is writable, and the file is absent or
// writable), so
// that a copy of the program in a folder of its own keeps its settings with
// it. Otherwise "TovrikRecorder/TovrikRecorder.INI" under the user's
// configuration folder; with no configuration folder known, the one beside
// the program, whose write error is then reported.
std::string ChooseSettingsFile(const std::string& programPath, const std::string& configFolder);

// What reading the settings file gives beside the state.
struct SettingsRead {
    int recordingModeIndex = 0; // for CmbBoxTime
    // What the user is told once: why the file was not read (not a regular
    // file, above 1 MiB, a read error), or which keys held values that were
    // read as their defaults; empty when neither.
    std::string problem;
};

// Reads every setting from the INI file into the state, as the platform's
// profile functions read: of a key given twice the first counts, and a value
// in double quotes is read without them. A line holding a NUL byte is
// skipped, as are lines that are neither a section nor a key. A missing file
// or key, or a file that cannot be read, gives the defaults. A value that is
// not a whole number, or one the save-format dialog does not offer (sample
// rates, bit depths, channels, bit rates, VBR quality 0..8; modes 0..3), an
// index outside 0..7 or a colour scheme outside 1..5, reads as the default
// and is named in `problem`, so that no save fails on a value of the file.
SettingsRead ReadSettings(SharedState& state, const std::string& iniPath);

// Writes every setting, keeping the file's other entries (not those of a
// file that could not be read), and creates the file's folder when it is
// missing. The output folder is written so that any folder name reads back
// unchanged. The whole file is written beside the old one and put in its
// place once complete; a failure throws FileError naming the file and
// leaves the old file as it was.
void WriteSettings(const SharedState& state, const std::string& iniPath, int recordingModeIndex);

// Turns the recording-mode index into LoopMode, LoopMinutes, TimeScaleMinutes
// and LoopHalves. "Continuous" keeps LoopMinutes; an index outside 0..7 is
// taken as "Continuous".
void ApplyRecordingMode(SharedState& state, int index);

} // namespace tovrik
