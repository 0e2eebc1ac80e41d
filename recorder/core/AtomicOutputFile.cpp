#include "recorder/core/AtomicOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

constexpr mode_t NewFileMode = 0666; // less the umask, as for any new file
constexpr int NameAttempts = 100;

// Where the file goes: a symbolic link at the name is followed to its
// target, so that saving over a link replaces the file it points to and
// keeps the link.
std::string TargetOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved.string();
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// A hidden name beside the output that is not taken yet, as far as one
// look tells.
std::string TemporaryName(const std::string& target) {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const fs::path path(target);
    return (path.parent_path() / ("." + path.filename().string() + "-" + suffix + ".tmp")).string();
}

// Hands the folder's entries to the disk, so that the new name survives a
// power cut. A file system that cannot sync folders says EINVAL.
int SyncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = 0;
    while (::fsync(descriptor) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EINVAL)
            error = errno;
        break;
    }
    ::close(descriptor);
    return error;
}

// Whether open() said that the folder's file system has no unnamed files.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

AtomicOutputFile::AtomicOutputFile(const std::string& path, Temporary temporary)
    : path_(path), target_(TargetOf(path)) {
    struct stat existing {};
    const bool replaces = ::stat(target_.c_str(), &existing) == 0;
    if (replaces && !S_ISREG(existing.st_mode))
        throw FileError("Cannot create file \"" + path_ + "\": not a regular file");
    if (temporary == Temporary::Unnamed)
        MakeUnnamed(FolderOf(target_));
    if (descriptor_ < 0)
        MakeNamed();
    stream_.emplace(descriptor_, path_);
    stream_->writeBehind();
    if (replaces && ::fchmod(descriptor_, existing.st_mode & 0777) != 0) {
        const int error = errno;
        Drop();
        Fail(error);
    }
}

AtomicOutputFile::~AtomicOutputFile() {
    if (!committed_)
        Drop();
}

void AtomicOutputFile::Drop() {
    stream_.reset();
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

void AtomicOutputFile::MakeUnnamed(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, NewFileMode);
    if (descriptor < 0) {
        if (NoUnnamedFiles(errno))
            return;
        Fail(errno);
    }
    // Only a name under /proc lets a process without privileges link it.
    if (::access("/proc/self/fd", X_OK) != 0) {
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

void AtomicOutputFile::MakeNamed() {
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string name = TemporaryName(target_);
        const int descriptor =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
        if (descriptor >= 0) {
            descriptor_ = descriptor;
            tempPath_ = name;
            return;
        }
        if (errno != EEXIST)
            Fail(errno);
    }
    Fail(EEXIST);
}

void AtomicOutputFile::Commit() {
    stream_->sync();
    if (tempPath_.empty()) {
        LinkIntoPlace();
    } else if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        throw FileError("The file \"" + path_ + "\" was not saved: " + std::strerror(error));
    }
    committed_ = true;
    stream_.reset();
    if (const int error = SyncFolder(FolderOf(target_)); error != 0)
        throw FileError("The file \"" + path_ + "\" was saved, but its folder could not be " +
                        "written to the disk: " + std::strerror(error));
}

void AtomicOutputFile::LinkIntoPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    const auto link = [&](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    };
    int error = link(target_);
    if (error == EEXIST) {
        // A link never replaces: the file gets a hidden name first, which
        // then replaces the old file in one step.
        for (int attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
            const std::string name = TemporaryName(target_);
            error = link(name);
            if (error == 0 && ::rename(name.c_str(), target_.c_str()) != 0) {
                error = errno;
                ::unlink(name.c_str());
                break;
            }
        }
    }
    if (error != 0)
        throw FileError("The file \"" + path_ + "\" was not saved: " + std::strerror(error));
}

void AtomicOutputFile::Fail(int error) const {
    throw FileError("Cannot create file \"" + path_ + "\": " + std::strerror(error));
}

} // namespace tovrik
