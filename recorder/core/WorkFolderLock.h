// One recorder per work folder: the lock a running recorder holds on its work
// folder. Taken by TFormMain at start-up, before it looks at any work file.
#pragma once

#include <stdexcept>
#include <string>

namespace tovrik {

// The lock file in the work folder. It is never deleted: a lock file removed
// while another start opens it would let two recorders hold "the" lock.
inline constexpr const char* LockFileTitle = "Tovrik.lock";
// The local socket on which the holder of the lock hears a later start's
// request to show its window.
inline constexpr const char* ShowSocketTitle = "Tovrik.sock";

// Another recorder holds the work folder; what() is the text to show.
class RecorderAlreadyRunning : public std::runtime_error {
public:
    explicit RecorderAlreadyRunning(std::string folder);
    // The work folder the running recorder holds.
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

// An exclusive lock (flock) on the lock file of a work folder, held from its
// making to its end. The system drops it when the process ends in any way,
// a kill or a crash included, so a lock that is free means that no recorder
// runs on the folder and what lies there was left behind.
class WorkFolderLock {
public:
    // Takes the lock of `folder`. Throws RecorderAlreadyRunning when another
    // recorder holds it, FileError when the lock file cannot be opened.
    explicit WorkFolderLock(const std::string& folder);
    ~WorkFolderLock();
    WorkFolderLock(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(const WorkFolderLock&) = delete;

    // The work folder was removed (and made again): the lock file held went
    // with it, and a later start would find a free one. A new lock file is
    // then made and locked; nothing happens while the held one is still at
    // its name. Throws as the constructor does; the old lock is then kept.
    void Renew();

private:
    std::string folder_;
    int fd_ = -1;
};

} // namespace tovrik
