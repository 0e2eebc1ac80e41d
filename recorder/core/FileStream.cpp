#include "recorder/core/FileStream.h"

#include "common/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Errors that say a file cannot be copied by the kernel at all (another file
// system, a file system without the call): the caller reads and writes.
bool KernelCopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

// What the copy pipe asks to hold: each request moves up to this much.
constexpr int CopyPipeBytes = 1 << 20;
constexpr std::size_t PageBytes = 4096;
// How much a stream that writes behind lets pile up before the disk is told
// to start on it: a few milliseconds of a disk's writing.
constexpr std::size_t WriteBehindBytes = 8 << 20;

} // namespace

// A pipe between two files: splice moves the source's cached pages into it
// without copying them, and from it into the output's pages.
struct FileStream::CopyPipe {
    int Read = -1;
    int Write = -1;
    std::size_t Bytes = 0; // what it holds

    ~CopyPipe() {
        ::close(Read);
        ::close(Write);
    }
};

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

FileStream::FileStream(int descriptor, std::string path)
    : path_(std::move(path)), fd_(descriptor) {}

FileStream::~FileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileStream::CopyPipe* FileStream::copyPipe() {
    if (copyPipe_ || noCopyPipe_)
        return copyPipe_.get();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        noCopyPipe_ = true;
        return nullptr;
    }
    copyPipe_ = std::make_unique<CopyPipe>();
    copyPipe_->Read = ends[0];
    copyPipe_->Write = ends[1];
    // A large pipe takes a megabyte per pair of calls; where the user's pipe
    // allowance refuses it, the pipe keeps its own size.
    int bytes = ::fcntl(ends[1], F_SETPIPE_SZ, CopyPipeBytes);
    if (bytes < 0)
        bytes = ::fcntl(ends[1], F_GETPIPE_SZ);
    copyPipe_->Bytes = static_cast<std::size_t>(std::max(bytes, 0));
    if (copyPipe_->Bytes < 2 * PageBytes) {
        copyPipe_.reset();
        noCopyPipe_ = true;
    }
    return copyPipe_.get();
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
    wrote(size);
}

void FileStream::writeBehind() {
    writeBehind_ = true;
}

void FileStream::wrote(std::size_t bytes) {
    if (!writeBehind_)
        return;
    unsyncedBytes_ += bytes;
    if (unsyncedBytes_ < WriteBehindBytes)
        return;
    unsyncedBytes_ = 0;
    // Only starts the writing; the sync at the end waits for what is left.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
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

void FileStream::willReadInOrder() {
    // A hint: whether the kernel takes it changes nothing but the speed.
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t FileStream::copyFrom(Stream& source, std::size_t size) {
    auto* file = dynamic_cast<FileStream*>(&source);
    if (file == nullptr)
        return 0;
    if (CopyPipe* pipe = copyPipe())
        return spliceFrom(*file, size, *pipe);
    return copyRangeFrom(*file, size);
}

// The kernel moves the source's pages through the pipe into this file's
// pages: one copy, as cp does with copy_file_range, but a megabyte per
// request where copy_file_range passes 64 KB at a time.
std::size_t FileStream::spliceFrom(FileStream& source, std::size_t size, CopyPipe& pipe) {
    std::size_t done = 0;
    while (done < size) {
        // Each request ends on a page boundary of this file, whatever the
        // offset between the files (a WAV header's 44 bytes): the kernel then
        // fills whole, large pages instead of splitting each one in two.
        const std::size_t toPageEnd =
            pipe.Bytes - PageBytes - static_cast<std::size_t>(position_) % PageBytes;
        loff_t from = source.position_;
        const ssize_t in =
            ::splice(source.fd_, &from, pipe.Write, nullptr, std::min(size - done, toPageEnd), 0);
        if (in < 0 && errno == EINTR)
            continue;
        if (in < 0 && KernelCopyUnsupported(errno))
            break;
        if (in < 0)
            throw FileError(describe("Read error in", source.path_, errno));
        if (in == 0)
            break;
        source.position_ += in;
        writeOutOfPipe(pipe, static_cast<std::size_t>(in));
        done += static_cast<std::size_t>(in);
    }
    return done;
}

// Empties the pipe's `bytes` into this file at its position: by splice, or,
// where this file takes none, by reading them out and writing them.
void FileStream::writeOutOfPipe(CopyPipe& pipe, std::size_t bytes) {
    while (bytes > 0) {
        loff_t to = position_;
        const ssize_t n = ::splice(pipe.Read, nullptr, fd_, &to, bytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            std::vector<char> rest(bytes);
            for (std::size_t got = 0; got < bytes;) {
                const ssize_t r = ::read(pipe.Read, rest.data() + got, bytes - got);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0) { // cannot happen with bytes in the pipe; never reuse it
                    copyPipe_.reset();
                    noCopyPipe_ = true;
                    throw FileError(describe("Write error in", path_, error));
                }
                got += static_cast<std::size_t>(r);
            }
            write(rest.data(), bytes);
            return;
        }
        position_ += n;
        bytes -= static_cast<std::size_t>(n);
        wrote(static_cast<std::size_t>(n));
    }
}

std::size_t FileStream::copyRangeFrom(FileStream& source, std::size_t size) {
    // The kernel copies between the two files' pages (or shares blocks where
    // the file system can), as cp does.
    std::size_t done = 0;
    while (done < size) {
        loff_t from = source.position_;
        loff_t to = position_;
        const ssize_t n = ::copy_file_range(source.fd_, &from, fd_, &to, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && KernelCopyUnsupported(errno))
            break; // not between these two files: read and write instead
        if (n < 0)
            throw FileError(describe("Write error in", path_, errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        source.position_ += n;
        position_ += n;
        wrote(static_cast<std::size_t>(n));
    }
    return done;
}

std::int64_t FileStream::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw FileError(describe("Cannot read the size of", path_, errno));
    return info.st_size;
}

bool Stream::linkTo(const std::string& path) {
    (void)path;
    errno = ENOTSUP;
    return false;
}

bool FileStream::linkTo(const std::string& path) {
    // The descriptor's entry in /proc names the open file itself, also when
    // its own name has gone elsewhere; a file with no name left is refused.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::optional<FileIdentity> FileStream::identity() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace tovrik
