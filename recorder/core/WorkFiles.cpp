#include "recorder/core/WorkFiles.h"

#include "recorder/core/CaptureRing.h"
#include "recorder/core/FileStream.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

std::string InWorkFolder(const SharedState& state, const char* title) {
    return (fs::path(state.WorkFolder) / title).string();
}

// Creates one folder level for the user alone (or finds it there); true
// when a safe work folder is there afterwards. A folder that someone else
// made first, or that others may write to, is refused.
bool CreateSafeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return WorkFolderRisk(folder).empty();
}

// As CreateSafeFolder, with any missing parents created first, as the XDG
// rules allow in the user's data tree.
bool CreatePrivateFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(fs::path(folder).parent_path(), error);
    return !error && CreateSafeFolder(folder);
}

} // namespace

std::string GetAppDataDir(System& system) {
    return system.appDataFolder();
}

std::string WorkFolderRisk(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return "it does not exist";
    const uid_t user = ::geteuid();
    // A link is only as safe as whoever may change it.
    if (S_ISLNK(info.st_mode) && info.st_uid != user && info.st_uid != 0)
        return "it is a link of another user";
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != user)
        return "it belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "others may write to it";
    return {};
}

void FixWorkFolder(SharedState& state, System& system) {
    state.AppDataFolder = GetAppDataDir(system);
    // Plain concatenation: with no application-data folder the test looks at
    // the root, as the program always did.
    const std::string appDataWork = state.AppDataFolder + "/" + AppDataWorkFolderTitle;
    std::error_code error;
    if (fs::is_directory(appDataWork, error) && WorkFolderRisk(appDataWork).empty()) {
        state.WorkFolder = appDataWork;
        return;
    }

    const std::string temp = (fs::path(system.programPath()).parent_path() / "Temp").string();
    if (CreateSafeFolder(temp)) {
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

std::optional<FileIdentity> IdentityOfName(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

void DeleteWorkFiles(const SharedState& state, std::optional<FileIdentity> ownCapture) {
    // By fixed name, not CaptureFileName, which may name "test" after a load.
    const std::string capture = InWorkFolder(state, CaptureFileTitle);
    if (ownCapture && IdentityOfName(capture) == ownCapture)
        ::unlink(capture.c_str());
    // The editor's files and the capture's ring record are made and removed
    // by this recorder alone: the work folder's lock keeps every other
    // recorder out of the folder.
    for (const char* title : {EditFileTitle, ClipFileTitle, RingFileTitle}) {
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
