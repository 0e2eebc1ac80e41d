// Opening a file by name without waiting on whatever is there, refusing all
// but a regular file. Used by the recorder's file streams and its encoder
// library check, and by the board's MP3 decoder.
#pragma once

#include <cstdint>
#include <string>

namespace tovrik {

// A descriptor opened by OpenRegularFile, or why there is none.
struct RegularFile {
    enum class Failure { None, SystemError, SymbolicLink, NotRegularFile };

    int Descriptor = -1; // the caller closes it; -1 when nothing was opened
    std::int64_t Size = 0;
    Failure Why = Failure::None;
    int SystemError = 0; // errno, for Failure::SystemError

    bool IsOpen() const { return Descriptor >= 0; }
    // Why nothing was opened, as the user is told: "it is a symbolic link",
    // "not a regular file" or the system's text.
    std::string Reason() const;
};

// Whether a symbolic link at the path itself is followed or refused.
enum class LinkAtPath { Follow, Refuse };

// Opens `path` with `flags` (the access mode, and O_CREAT or O_EXCL to
// create; a new file gets mode 0644). A named pipe, a device or a folder is
// refused before it is opened, as opening one may block for good or already
// do something, and again on what was opened, since the open itself does
// not wait: a pipe put there in between is refused too. The descriptor is
// close-on-exec and its reads and writes wait as usual.
RegularFile OpenRegularFile(const std::string& path, int flags,
                            LinkAtPath links = LinkAtPath::Follow);

} // namespace tovrik
