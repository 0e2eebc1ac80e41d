/*
 * MemoryStream keeps its bytes in a vector with a position that seek, read and write move. A
 * stream made by WithoutData only reports a size, and any read or write fails the running test.
 * CountingStream forwards each call to the stream it owns and records it first in a shared
 * StreamCounts.
 */
#include "tests/support/CountingStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tovrik::test {

std::unique_ptr<MemoryStream> MemoryStream::WithoutData(std::int64_t size) {
    auto stream = std::make_unique<MemoryStream>();
    stream->sizeWithoutData_ = size;
    return stream;
}

std::int64_t MemoryStream::size() const {
    return sizeWithoutData_ ? *sizeWithoutData_ : static_cast<std::int64_t>(bytes_.size());
}

std::size_t MemoryStream::read(void* data, std::size_t size) {
    // A read here fails the test but returns 0 so the caller carries on. A write, in contrast,
    // throws.
    if (sizeWithoutData_) {
        ADD_FAILURE() << "read of " << size << " bytes at " << position_
                      << " from a stream that holds no data";
        return 0;
    }
    const auto stored = static_cast<std::int64_t>(bytes_.size());
    // seek never bounds the position, so a negative or past-end position reads nothing. With 10
    // bytes at position 8, a 5-byte read copies 2 and leaves the position at 10.
    if (size == 0 || position_ < 0 || position_ >= stored)
        return 0;
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), stored - position_));
    std::memcpy(data, bytes_.data() + position_, count);
    position_ += static_cast<std::int64_t>(count);
    return count;
}

void MemoryStream::write(const void* data, std::size_t size) {
    if (sizeWithoutData_) {
        ADD_FAILURE() << "write of " << size << " bytes at " << position_
                      << " to a stream that holds no data";
        throw FileError("write to a memory stream that holds no data");
    }
    if (position_ < 0)
        throw FileError("write before the start of a memory stream");
    // Writing past the end zero-fills the gap. A 3-byte write at position 12 of 10 bytes resizes
    // to 15, and bytes 10 and 11 become 0.
    const auto end = static_cast<std::size_t>(position_) + size;
    if (end > bytes_.size())
        bytes_.resize(end, 0);
    // The copy is skipped for an empty write, where data may be null.
    if (size > 0)
        std::memcpy(bytes_.data() + position_, data, size);
    position_ += static_cast<std::int64_t>(size);
}

CountingStream::CountingStream(std::unique_ptr<Stream> inner) : inner_(std::move(inner)) {}

std::size_t CountingStream::read(void* data, std::size_t size) {
    ++counts_->reads;
    // The position is taken before the read, so it records where that read started.
    counts_->readPositions.push_back(inner_->position());
    const std::size_t count = inner_->read(data, size);
    // Only the bytes actually returned are counted, not the size asked for.
    counts_->bytesRead += static_cast<std::int64_t>(count);
    return count;
}

void CountingStream::write(const void* data, std::size_t size) {
    ++counts_->writes;
    inner_->write(data, size);
    // If the inner write throws, the write is counted but its bytes are not.
    counts_->bytesWritten += static_cast<std::int64_t>(size);
}

void CountingStream::seek(std::int64_t offset) {
    ++counts_->seeks;
    inner_->seek(offset);
}

} // namespace tovrik::test
