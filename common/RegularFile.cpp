/*
 * Opens a path only when it names a regular file, checking with stat or lstat before the open and
 * with fstat after it, and reports a refusal or errno in the RegularFile it returns. The open is
 * non-blocking, so a pipe or device put there in between cannot hang it; that flag is cleared once
 * the descriptor is known to be a regular file.
 */
#include "common/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

// Builds each failure result: Descriptor stays -1 and Size 0.
RegularFile Failed(RegularFile::Failure why, int systemError = 0) {
    RegularFile file;
    file.Why = why;
    file.SystemError = systemError;
    return file;
}

// Why what the status describes is not opened; None when it is.
RegularFile::Failure RefusalOf(const struct stat& status) {
    // A link is seen here only through lstat, that is with LinkAtPath::Refuse; stat reports what
    // the link points to.
    if (S_ISLNK(status.st_mode))
        return RegularFile::Failure::SymbolicLink;
    if (!S_ISREG(status.st_mode))
        return RegularFile::Failure::NotRegularFile;
    return RegularFile::Failure::None;
}

} // namespace

std::string RegularFile::Reason() const {
    switch (Why) {
    case Failure::None:
        return {};
    case Failure::SystemError:
        return std::strerror(SystemError);
    case Failure::SymbolicLink:
        return "it is a symbolic link";
    case Failure::NotRegularFile:
        return "not a regular file";
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

RegularFile OpenRegularFile(const std::string& path, int flags, LinkAtPath links) {
    struct stat status {};
    // When the status call fails, as for a file still to be created, the open decides alone.
    const int found = links == LinkAtPath::Refuse ? ::lstat(path.c_str(), &status)
                                                  : ::stat(path.c_str(), &status);
    if (found == 0 && RefusalOf(status) != RegularFile::Failure::None)
        return Failed(RefusalOf(status));

    int openFlags = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == LinkAtPath::Refuse)
        openFlags |= O_NOFOLLOW;
    // The mode 0644 matters only when O_CREAT makes a new file.
    const int descriptor = ::open(path.c_str(), openFlags, 0644);
    if (descriptor < 0) {
        // O_NOFOLLOW makes the open fail with ELOOP on a link at the path, which is reported as a
        // link, not as a system error.
        if (errno == ELOOP && links == LinkAtPath::Refuse)
            return Failed(RegularFile::Failure::SymbolicLink);
        return Failed(RegularFile::Failure::SystemError, errno);
    }
    RegularFile file;
    // Checks again what was actually opened, since the path may have changed after the first
    // check.
    if (::fstat(descriptor, &status) != 0)
        file = Failed(RegularFile::Failure::SystemError, errno);
    else if (RefusalOf(status) != RegularFile::Failure::None)
        file = Failed(RefusalOf(status));
    // Reads and writes of the regular file wait as usual.
    else if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
        file = Failed(RegularFile::Failure::SystemError, errno);
    // Every failure after the open closes the descriptor, so the caller only ever gets an open one
    // to close.
    if (file.Why != RegularFile::Failure::None) {
        ::close(descriptor);
        return file;
    }
    file.Descriptor = descriptor;
    file.Size = status.st_size;
    return file;
}

} // namespace tovrik
