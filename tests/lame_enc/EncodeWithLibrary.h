// Test signals and a whole encode through the encoder library's entry points,
// for the lame_enc tests.
#pragma once

#include "lame_enc/EncoderApi.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovrik::test {

// The record as the recorder fills it for CBR 128 kbit/s joint stereo.
EncoderConfig RecorderConfig();

// 44100 Hz interleaved stereo: a sine per channel; a zero amplitude is silence.
struct SineChannel {
    double frequency = 0;
    double amplitude = 0;
};
std::vector<std::int16_t> StereoSine(SineChannel left, SineChannel right, double seconds);

struct EncodedStream {
    std::uint32_t initResult = EncoderOk;
    std::uint32_t samplesPerChunk = 0;
    std::uint32_t outputBufferSize = 0;
    // Every result of beEncodeChunk and beDeinitStream was EncoderOk.
    bool allCallsSucceeded = true;
    std::vector<std::uint8_t> bytes;
    // beInfoTag's result, and the bytes of the tag frame written over the
    // stream's first frame (0 without the tag).
    std::uint32_t tagResult = EncoderOk;
    std::uint32_t tagBytes = 0;
};

// Opens a stream, hands in the values chunk by chunk (the last chunk
// short), flushes it, writes the info tag over the first frame and closes
// it, as the recorder does.
EncodedStream EncodeWithLibrary(const EncoderConfig& config,
                                const std::vector<std::int16_t>& samples);

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace tovrik::test
