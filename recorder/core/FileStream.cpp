#include "recorder/core/FileStream.h"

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

int openFlags(FileStream::Mode mode) {
    switch (mode) {
    case FileStream::Mode::Create:
        return O_RDWR | O_CREAT | O_TRUNC;
    case FileStream::Mode::ReadWrite:
        return O_RDWR;
    case FileStream::Mode::Read:
        return O_RDONLY;
    }
    return O_RDONLY;
}

} // namespace

FileStream::FileStream(const std::string& path, Mode mode) : path_(path) {
    fd_ = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw FileError(describe(mode == Mode::Create ? "Cannot create file" : "Cannot open file",
                                 path, errno));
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

std::int64_t FileStream::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw FileError(describe("Cannot read the size of", path_, errno));
    return info.st_size;
}

} // namespace tovrik
