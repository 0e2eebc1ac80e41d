// File streams and the file errors they throw. Used by every unit that reads or
// writes a file: work files, settings, editor document, writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrik {

// A failed file operation; what() is the text shown to the user, naming the
// file and the system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which file of the file system a stream is on: two names with the same
// identity (links, other spellings of the path) are one file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path names (links followed); none when nothing
// is there.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

// A positioned byte stream over one file. Virtual so that tests can watch
// or count what the program reads and writes.
class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to size bytes at the current position; returns the count read.
    virtual std::size_t read(void* data, std::size_t size) = 0;
    // Writes all size bytes at the current position or throws FileError.
    virtual void write(const void* data, std::size_t size) = 0;
    virtual void seek(std::int64_t offset) = 0;
    virtual std::int64_t position() const = 0;
    virtual std::int64_t size() const = 0;
    // Hands what was written to the disk, so that it survives a power cut;
    // throws FileError. A stream that is not a file has nothing to do.
    virtual void sync() {}
    // The file the stream is on; none for a stream not on a file.
    virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
    // Gives the file the stream is on one more name, `path`, never replacing
    // a file there; false (errno set) when it cannot, as for a file that
    // has no name left or a stream not on a file.
    virtual bool linkTo(const std::string& path);
    // Writes up to size bytes of source, from its current position, at this
    // stream's position without passing them through the program, moving
    // both positions on; returns the count copied, which is short when
    // source ends or the streams cannot copy so (0 for streams that are not
    // files): the caller reads and writes the rest. Throws FileError.
    virtual std::size_t copyFrom(Stream& source, std::size_t size) {
        (void)source;
        (void)size;
        return 0;
    }
    // Tells the system that the stream will be read from start to end, in
    // order, so that it reads further ahead from the disk. Only a hint: a
    // stream that is not a file has nothing to do.
    virtual void willReadInOrder() {}
};

// A Stream on a regular file of the file system. Anything else at the path
// (a named pipe, a device, a folder) is refused without waiting on it: an
// open of a pipe would block the window for good.
class FileStream : public Stream {
public:
    enum class Mode {
        Create,    // create or truncate, read and write
        CreateNew, // a file that must not exist yet, read and write
        ReadWrite, // an existing file, read and write
        Read,      // an existing file, read only
    };
    // Whether a symbolic link at the path itself is followed. Work files
    // refuse it, so that a link planted in their place redirects nothing.
    enum class Links { Follow, Refuse };

    // Throws FileError when the file cannot be opened or is not a regular
    // file.
    FileStream(const std::string& path, Mode mode, Links links = Links::Follow);
    // Takes over an open descriptor of a regular file, read and write, and
    // closes it when it goes; `path` names the file in error messages.
    FileStream(int descriptor, std::string path);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t read(void* data, std::size_t size) override;
    void write(const void* data, std::size_t size) override;
    void seek(std::int64_t offset) override;
    std::int64_t position() const override;
    std::int64_t size() const override;
    void sync() override;
    std::optional<FileIdentity> identity() const override;
    bool linkTo(const std::string& path) override;
    std::size_t copyFrom(Stream& source, std::size_t size) override;
    void willReadInOrder() override;

    const std::string& path() const { return path_; }

    // Starts the disk on what was written every few megabytes, while the
    // writing goes on, so that a sync at the end has little left to wait
    // for: a file that is to be synced once it is complete.
    void writeBehind();

private:
    struct CopyPipe;
    // The pipe copyFrom passes pages through; made at the first copy, none
    // when the system gives none.
    CopyPipe* copyPipe();
    std::size_t spliceFrom(FileStream& source, std::size_t size, CopyPipe& pipe);
    std::size_t copyRangeFrom(FileStream& source, std::size_t size);
    void writeOutOfPipe(CopyPipe& pipe, std::size_t bytes);
    // Counts bytes written, for writeBehind.
    void wrote(std::size_t bytes);

    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::unique_ptr<CopyPipe> copyPipe_;
    bool noCopyPipe_ = false;
    bool writeBehind_ = false;
    std::size_t unsyncedBytes_ = 0;
};

} // namespace tovrik
