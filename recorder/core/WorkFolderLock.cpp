// The work folder's lock: flock on "Tovrik.lock".
#include "recorder/core/WorkFolderLock.h"

#include "recorder/core/FileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace tovrik {

RecorderAlreadyRunning::RecorderAlreadyRunning(std::string folder)
    : std::runtime_error("Tovrik Recorder 已在运行（工作文件夹 " + folder + "）。"),
      folder_(std::move(folder)) {}

WorkFolderLock::WorkFolderLock(const std::string& folder) {
    const std::string path = (std::filesystem::path(folder) / LockFileTitle).string();
    // Never through a link: a planted one could make the recorder lock, or
    // create, a file elsewhere.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0)
        throw FileError("Cannot open \"" + path + "\": " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (error == EWOULDBLOCK)
            throw RecorderAlreadyRunning(folder);
        throw FileError("Cannot lock \"" + path + "\": " + std::strerror(error));
    }
}

WorkFolderLock::~WorkFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace tovrik
