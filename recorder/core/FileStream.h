// File streams and the file errors they throw. Used by every unit that reads or
// writes a file: work files, settings, editor document, writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tovrik {

// A failed file operation; what() is the text shown to the user, naming the
// file and the system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
};

// A Stream on a file of the file system.
class FileStream : public Stream {
public:
    enum class Mode {
        Create,    // create or truncate, read and write
        ReadWrite, // an existing file, read and write
        Read,      // an existing file, read only
    };

    // Throws FileError when the file cannot be opened.
    FileStream(const std::string& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t read(void* data, std::size_t size) override;
    void write(const void* data, std::size_t size) override;
    void seek(std::int64_t offset) override;
    std::int64_t position() const override;
    std::int64_t size() const override;
    void sync() override;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0;
};

} // namespace tovrik
