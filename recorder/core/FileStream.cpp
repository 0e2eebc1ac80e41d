#include "recorder/core/FileStream.h"

#include "common/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

std::string describe(const std::string& action, const std::string& path, int error) {
    return action + " \"" + path + "\": " + std::strerror(error);
}

std::string actionOf(FileStream::Mode mode) {
    const bool creates = mode == FileStream::Mode::Create || mode == FileStream::Mode::CreateNew;
    return creates ? "Cannot create file" : "Cannot open file";
}

// Create opens without truncating: the file is truncated only once it is
// known to be a regular file.
int openFlags(FileStream::Mode mode) {
    switch (mode) {
    case FileStream::Mode::Create:
        return O_RDWR | O_CREAT;
    case FileStream::Mode::CreateNew:
        return O_RDWR | O_CREAT | O_EXCL;
    case FileStream::Mode::ReadWrite:
        return O_RDWR;
    case FileStream::Mode::Read:
        return O_RDONLY;
    }
    return O_RDONLY;
}

} // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

FileStream::FileStream(const std::string& path, Mode mode, Links links) : path_(path) {
    const std::string action = actionOf(mode);
    const RegularFile file = OpenRegularFile(
        path, openFlags(mode), links == Links::Refuse ? LinkAtPath::Refuse : LinkAtPath::Follow);
    if (!file.IsOpen())
        throw FileError(action + " \"" + path + "\": " + file.Reason());
    fd_ = file.Descriptor;
    // Only a file with something in it is cut: ext4 writes out on close
    // whatever was written after a truncation (its guard for files replaced
    // in place), which costs a whole save's time for a new file.
    if (mode == Mode::Create && file.Size > 0 && ::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        ::close(fd_);
        throw FileError(describe(action, path, error));
    }
}

FileStream::~FileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t FileStream::read(void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(data) + done, size - done, position_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileError(describe("Read error in", path_, errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
    return done;
}

void FileStream::write(const void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(fd_, static_cast<const char*>(data) + done, size - done, position_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileError(describe("Write error in", path_, errno));
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
}

void FileStream::seek(std::int64_t offset) {
    position_ = offset;
}

std::int64_t FileStream::position() const {
    return position_;
}

void FileStream::sync() {
    // The data alone: the size that grows with it is part of what
    // fdatasync writes, the times are not needed to read the file back.
    while (::fdatasync(fd_) != 0) {
        if (errno != EINTR)
            throw FileError(describe("Write error in", path_, errno));
    }
}

std::size_t FileStream::copyFrom(Stream& source, std::size_t size) {
    auto* file = dynamic_cast<FileStream*>(&source);
    if (file == nullptr)
        return 0;
    // The kernel copies between the two files' pages (or shares blocks where
    // the file system can), as cp does.
    std::size_t done = 0;
    while (done < size) {
        loff_t from = file->position_;
        loff_t to = position_;
        const ssize_t n = ::copy_file_range(file->fd_, &from, fd_, &to, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF))
            break; // not between these two files: read and write instead
        if (n < 0)
            throw FileError(describe("Write error in", path_, errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        file->position_ += n;
        position_ += n;
    }
    return done;
}

std::int64_t FileStream::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw FileError(describe("Cannot read the size of", path_, errno));
    return info.st_size;
}

std::optional<FileIdentity> FileStream::identity() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace tovrik
