// The work folder's lock: flock on "Tovrik.lock".
#include "recorder/core/WorkFolderLock.h"

#include "recorder/core/FileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {

RecorderAlreadyRunning::RecorderAlreadyRunning(std::string folder)
    : std::runtime_error("Tovrik Recorder 已在运行（工作文件夹 " + folder + "）。"),
      folder_(std::move(folder)) {}

namespace {

// Opens and locks the lock file of `folder`; returns its descriptor.
int LockFolder(const std::string& folder) {
    const std::string path = (std::filesystem::path(folder) / LockFileTitle).string();
    // Never through a link: a planted one could make the recorder lock, or
    // create, a file elsewhere.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        throw FileError("Cannot open \"" + path + "\": " + std::strerror(errno));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw RecorderAlreadyRunning(folder);
        throw FileError("Cannot lock \"" + path + "\": " + std::strerror(error));
    }
    return fd;
}

} // namespace

WorkFolderLock::WorkFolderLock(const std::string& folder)
    : folder_(folder), fd_(LockFolder(folder)) {}

void WorkFolderLock::Renew() {
    const std::string path = (std::filesystem::path(folder_) / LockFileTitle).string();
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        return;
    const int renewed = LockFolder(folder_);
    ::close(fd_);
    fd_ = renewed;
}

WorkFolderLock::~WorkFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace tovrik
