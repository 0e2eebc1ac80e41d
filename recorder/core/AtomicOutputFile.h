// A file that is written under a temporary and put at its name only once it
// is complete, so that the name holds the old file or the whole new one and
// never a part. Used by every writer of a saved file and by the settings file.
#pragma once

#include "recorder/core/FileStream.h"

#include <optional>
#include <string>

namespace tovrik {

// The output of one save. The temporary is made in the output's folder
// (the folder of a symbolic link's target when the name is a link, so that
// the link stays): an unnamed file (O_TMPFILE) where the file system has
// them, which a kill leaves nothing of; else a hidden named file beside the
// output. Until Commit the name keeps what it held; a temporary that is
// never committed (a Cancel, a failure, an exception) is dropped.
//
// A new file gets the mode a new file gets (0666 less the umask); a file
// that is replaced keeps its permission bits.
class AtomicOutputFile {
public:
    enum class Temporary {
        Unnamed, // where the file system has unnamed files, else Named
        Named,
    };

    // Throws FileError naming the path when the temporary cannot be made, or
    // when something other than a regular file stands at the name.
    explicit AtomicOutputFile(const std::string& path, Temporary temporary = Temporary::Unnamed);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // The temporary, to be written.
    Stream& Output() { return *stream_; }
    // Whether the temporary has no name (for the tests of both kinds).
    bool Unnamed() const { return tempPath_.empty(); }

    // Hands the temporary to the disk, puts it at the name (replacing what
    // was there in one step) and hands the folder's new entry to the disk.
    // Throws FileError naming the path when any of it fails (the output's
    // folder was removed, the disk is full): the name then holds what it
    // held before.
    void Commit();

private:
    void MakeUnnamed(const std::string& folder);
    void MakeNamed();
    // Closes the temporary and removes its name, if it has one.
    void Drop();
    // Puts the unnamed temporary at the target, replacing a file there.
    void LinkIntoPlace();
    [[noreturn]] void Fail(int error) const;

    std::string path_;     // as the user named it, for messages
    std::string target_;   // where the file goes: the path, or its link's target
    std::string tempPath_; // the named temporary; empty for an unnamed one
    int descriptor_ = -1;  // the temporary's, owned by stream_
    std::optional<FileStream> stream_;
    bool committed_ = false;
};

} // namespace tovrik
