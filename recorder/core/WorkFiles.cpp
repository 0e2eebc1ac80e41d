#include "recorder/core/WorkFiles.h"

#include "recorder/core/FileStream.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

std::string InWorkFolder(const SharedState& state, const char* title) {
    return (fs::path(state.WorkFolder) / title).string();
}

// Creates one folder level; false when it cannot be created (also when a
// file of that name is in the way).
bool CreateFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directory(folder, error);
    return !error && fs::is_directory(folder, error);
}

// Creates the folder and any missing parents; the folder itself is readable
// only by the user, as the XDG rules ask for folders created in their tree.
bool CreatePrivateFolder(const std::string& folder) {
    std::error_code error;
    if (!fs::create_directories(folder, error) && error)
        return false;
    fs::permissions(folder, fs::perms::owner_all, error);
    return !error && fs::is_directory(folder, error);
}

} // namespace

std::string GetAppDataDir(System& system) {
    return system.appDataFolder();
}

void FixWorkFolder(SharedState& state, System& system) {
    state.AppDataFolder = GetAppDataDir(system);
    // Plain concatenation: with no application-data folder the test looks at
    // the root, as the program always did.
    const std::string appDataWork = state.AppDataFolder + "/" + AppDataWorkFolderTitle;
    std::error_code error;
    if (fs::is_directory(appDataWork, error)) {
        state.WorkFolder = appDataWork;
        return;
    }

    const std::string temp = (fs::path(system.programPath()).parent_path() / "Temp").string();
    if (fs::is_directory(temp, error) || CreateFolder(temp)) {
        state.WorkFolder = temp;
        return;
    }
    // Without a known application-data folder the name above lies at the root
    // of the file system, which is no place to create anything.
    if (state.AppDataFolder.empty())
        throw FileError("Can not create " + temp);
    if (!CreatePrivateFolder(appDataWork))
        throw FileError("Can not create " + appDataWork);
    state.WorkFolder = appDataWork;
}

void SetWorkFileNames(SharedState& state) {
    state.CaptureFileName = InWorkFolder(state, CaptureFileTitle);
    state.EditFileName = InWorkFolder(state, EditFileTitle);
    state.ClipFileName = InWorkFolder(state, ClipFileTitle);
    state.SpvFileName = InWorkFolder(state, SpvFileTitle);
    state.TestFileName = InWorkFolder(state, TestFileTitle);
}

void DeleteWorkFiles(const SharedState& state) {
    // By fixed name, not CaptureFileName, which may name "test" after a load.
    for (const char* title : {CaptureFileTitle, EditFileTitle, ClipFileTitle}) {
        std::error_code ignored; // a file that cannot be deleted is left, unreported
        fs::remove(InWorkFolder(state, title), ignored);
    }
}

std::string UserHomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

void FixOutputFolder(SharedState& state) {
    if (state.OutputFolder.empty())
        state.OutputFolder = UserHomeFolder();
}

char ProgramDriveOf(const std::string& programPath) {
    return programPath.empty() ? '/' : programPath.front();
}

} // namespace tovrik
