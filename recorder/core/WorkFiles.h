// The work folder and the names of the work files in it. Used by the recorder
// window at start-up and by the settings.
#pragma once

#include "recorder/core/global.h"
#include "recorder/platform/System.h"

#include <optional>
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

// Why another user could redirect or read the work files in this folder;
// empty when the folder is safe: a folder (or a link to one that the user or
// the system owns) that belongs to the user running the program and that
// no one else may write to.
std::string WorkFolderRisk(const std::string& folder);

// Reads AppDataFolder and decides WorkFolder: "Tovrik Recorder" under the
// application-data folder if that folder exists and is safe, else "Temp"
// beside the program, created (one level, for the user alone) when missing.
// When the program's folder does not allow that (an installed program) or
// the Temp there is not safe, "Tovrik Recorder" under the application-data
// folder is created (for the user alone) and used. Throws
// FileError("Can not create " + path) naming the last folder tried when no
// safe work folder remains.
void FixWorkFolder(SharedState& state, System& system);

// Sets the capture, editor, clipboard, peak-cache and "test" file names inside
// WorkFolder.
void SetWorkFileNames(SharedState& state);

// The file a name itself stands for (a link is not followed); none when
// nothing is there.
std::optional<FileIdentity> IdentityOfName(const std::string& path);

// Deletes the editor and clipboard files and the capture's ring record of the
// work folder where they exist,
// and "Tovrik.raw" only when it is still the file `ownCapture` (the file the
// recorder's capture stream is on): a file put there by anyone else stays.
// "test" and "Tovrik.spv" stay, also when CaptureFileName names "test" after
// a load.
void DeleteWorkFiles(const SharedState& state, std::optional<FileIdentity> ownCapture);

// The user's home folder ($HOME, else "/"). It stands for the root of the
// program's drive, the default folder for saved files.
std::string UserHomeFolder();

// An empty OutputFolder becomes the root of the program's drive.
void FixOutputFolder(SharedState& state);

// The "drive letter" of the program: the first character of its path.
char ProgramDriveOf(const std::string& programPath);

} // namespace tovrik
