// The state of the fake encoder library built for the MP3 writer's tests: its
// answers and what it was handed.
#pragma once

#include "lame_enc/EncoderApi.h"

#include <cstdint>
#include <vector>

namespace tovrik::test {

// What the fake encoder library answers and what it was handed. A test
// reaches it through the library's fakeEncoder() while it holds the library
// loaded itself, so the state lives across the writer's load and release.
struct FakeEncoder {
    // Answers.
    std::uint32_t initResult = EncoderOk;
    std::uint32_t deinitResult = EncoderOk;
    std::uint32_t samplesPerChunk = 2304;
    std::uint32_t outputBufferSize = 0; // 0: just what a chunk's output needs
    std::uint32_t encodeResult = EncoderOk;
    // Added to the output count each call reports, beyond what it wrote.
    std::uint32_t overstatedChunkBytes = 0;
    std::uint32_t overstatedFlushBytes = 0;
    // What beInfoTag gives: its result, its bytes and a count beyond them.
    std::uint32_t tagResult = EncoderOk;
    std::vector<std::uint8_t> tag;
    std::uint32_t overstatedTagBytes = 0;
    // Seen.
    std::vector<EncoderConfig> configs;            // the record of each beInitStream
    std::vector<std::vector<std::int16_t>> chunks; // the input of each beEncodeChunk
    int flushes = 0;
    int tagCalls = 0;
    int closes = 0;
    int misuses = 0; // calls with a handle not given out or already closed
};

// Each beEncodeChunk outputs the value count (32-bit little-endian) and the
// input bytes; beDeinitStream outputs these bytes.
constexpr char FakeFlushBytes[] = "FLUSH";
constexpr std::uint32_t FakeFlushSize = 5;

// The library's fakeEncoder entry point.
using FakeEncoderFunction = FakeEncoder* (*)();

} // namespace tovrik::test
