// Keeping a leftover capture file under a timestamped name in the work folder.
#include "recorder/core/RecoveredCapture.h"

#include "recorder/core/WorkFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

// More files of one minute than anyone makes; the search ends somewhere.
constexpr int MaxAttempts = 1000;

// Renames from to to unless to exists; false with errno EEXIST when it does.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link fails on an
    // existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

std::string RecoveredFileTitle(std::time_t modified, int attempt) {
    std::tm local{};
    localtime_r(&modified, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local);
    std::string title = std::string("Tovrik-") + stamp;
    if (attempt > 1)
        title += "-" + std::to_string(attempt);
    return title + ".raw";
}

KeptCapture KeepCaptureFile(const SharedState& state) {
    const std::string capture = (fs::path(state.WorkFolder) / CaptureFileTitle).string();
    struct stat info {};
    // Only a regular file of our own can be a recording; a link is not followed.
    if (::lstat(capture.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        BlocksInBytes(static_cast<std::int64_t>(info.st_size)) == 0)
        return {};

    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const std::string kept =
            (fs::path(state.WorkFolder) / RecoveredFileTitle(info.st_mtime, attempt)).string();
        if (RenameWithoutReplacing(capture, kept))
            return {kept, {}};
        if (errno != EEXIST)
            return {{}, "Cannot keep the recording \"" + capture + "\": " + std::strerror(errno)};
    }
    return {{}, "Cannot keep the recording \"" + capture + "\": no free name"};
}

KeptCapture TidyWorkFolderAtStart(const SharedState& state) {
    KeptCapture kept = KeepCaptureFile(state);
    for (const char* title : {EditFileTitle, ClipFileTitle, CaptureFileTitle}) {
        // A capture file that could not be kept is never deleted.
        if (title == CaptureFileTitle && !kept.Error.empty())
            continue;
        std::error_code ignored; // a file that cannot be deleted is left, unreported
        fs::remove(fs::path(state.WorkFolder) / title, ignored);
    }
    return kept;
}

} // namespace tovrik
