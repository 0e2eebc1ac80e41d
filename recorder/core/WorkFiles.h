// The work folder and the names of the work files in it. Used by the recorder
// window at start-up and by the settings.
#pragma once

#include "recorder/core/global.h"
#include "recorder/platform/System.h"

#include <string>

namespace tovrik {

// Names of the files in the work folder.
inline constexpr const char* CaptureFileTitle = "Tovrik.raw";
inline constexpr const char* EditFileTitle = "Edit.raw";
inline constexpr const char* ClipFileTitle = "Clp.raw";
inline constexpr const char* SpvFileTitle = "Tovrik.spv";
inline constexpr const char* TestFileTitle = "test";
// The work folder's name under the user's application-data folder.
inline constexpr const char* AppDataWorkFolderTitle = "Tovrik Recorder";

// The user's application-data folder; empty when the system does not know it.
std::string GetAppDataDir(System& system);

// Reads AppDataFolder and decides WorkFolder: "Tovrik Recorder" under the
// application-data folder if that folder exists, else "Temp" beside the
// program, created (one level) when missing. When the program's folder does
// not allow that (an installed program), "Tovrik Recorder" under the
// application-data folder is created (private to the user) and used. Throws
// FileError("Can not create " + path) naming the last folder tried when
// neither can be created.
void FixWorkFolder(SharedState& state, System& system);

// Sets the capture, editor, clipboard, peak-cache and "test" file names inside
// WorkFolder.
void SetWorkFileNames(SharedState& state);

// Deletes the capture, editor and clipboard files of the work folder where
// they exist. "test" and "Tovrik.spv" stay, also when CaptureFileName names
// "test" after a load.
void DeleteWorkFiles(const SharedState& state);

// The user's home folder ($HOME, else "/"). It stands for the root of the
// program's drive, the default folder for saved files.
std::string UserHomeFolder();

// An empty OutputFolder becomes the root of the program's drive.
void FixOutputFolder(SharedState& state);

// The "drive letter" of the program: the first character of its path.
char ProgramDriveOf(const std::string& programPath);

} // namespace tovrik
