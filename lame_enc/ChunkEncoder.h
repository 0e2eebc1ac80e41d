// The encoder behind one open stream: chunks of 16-bit interleaved stereo in,
// MPEG frames out, and a flush that gives what is left.
#pragma once

#include <cstdint>

namespace tovrik {

class ChunkEncoder {
public:
    virtual ~ChunkEncoder() = default;

    // The values to hand in per call, and the output buffer every call needs.
    virtual std::uint32_t samplesPerChunk() const = 0;
    virtual std::uint32_t outputBufferSize() const = 0;

    // Encodes `samples` values (an even count, at most samplesPerChunk) and
    // places the encoded bytes that are ready in output, which holds
    // outputBufferSize bytes. EncoderOk or an error code.
    virtual std::uint32_t Encode(std::uint32_t samples, const std::int16_t* input,
                                 std::uint8_t* output, std::uint32_t& outputBytes) = 0;
    // Encodes what is still held and places all remaining bytes in output.
    virtual std::uint32_t Flush(std::uint8_t* output, std::uint32_t& outputBytes) = 0;

    // Samples the decoded stream has before the first input sample, and,
    // once flushed, after the last one.
    virtual std::uint32_t encoderDelay() const = 0;
    virtual std::uint32_t encoderPadding() const = 0;

    // Once flushed, the frame to write over the stream's first frame, in
    // output; no bytes when the stream has no tag frame.
    virtual std::uint32_t InfoTag(std::uint8_t* output, std::uint32_t& outputBytes) {
        (void)output;
        outputBytes = 0;
        return 0;
    }
};

} // namespace tovrik
