// Streams held in memory for tests, including one that has a size but no data.
#pragma once

#include "recorder/core/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tovrik::test {

// A Stream held in memory. Writing past the end grows it. A stream made by
// WithoutData claims a size but holds no bytes: reading or writing it fails
// the running test, so a test can hand the program a 10-hour capture and
// prove that nothing of its audio is touched.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    static std::unique_ptr<MemoryStream> WithoutData(std::int64_t size);

    std::size_t read(void* data, std::size_t size) override;
    void write(const void* data, std::size_t size) override;
    void seek(std::int64_t offset) override { position_ = offset; }
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
    std::optional<std::int64_t> sizeWithoutData_;
};

// What went through a CountingStream.
struct StreamCounts {
    int reads = 0;
    int writes = 0;
    int seeks = 0;
    std::int64_t bytesRead = 0;
    std::int64_t bytesWritten = 0;
    std::vector<std::int64_t> readPositions; // where each read started
};

// Passes every call to another Stream and counts it. The counts are shared,
// so a test can still read them after the program has freed the stream.
class CountingStream : public Stream {
public:
    explicit CountingStream(std::unique_ptr<Stream> inner);

    std::shared_ptr<const StreamCounts> counts() const { return counts_; }

    std::size_t read(void* data, std::size_t size) override;
    void write(const void* data, std::size_t size) override;
    void seek(std::int64_t offset) override;
    std::int64_t position() const override { return inner_->position(); }
    std::int64_t size() const override { return inner_->size(); }

private:
    std::unique_ptr<Stream> inner_;
    std::shared_ptr<StreamCounts> counts_ = std::make_shared<StreamCounts>();
};

} // namespace tovrik::test
