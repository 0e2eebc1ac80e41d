/*
 * Wraps one LAME context: the constructor derives the chunk size from LAME's frame size and fixes
 * one output buffer size, Encode copies each chunk into a scratch buffer before handing it to
 * LAME's interleaved entry, and Flush drains what LAME still holds. Negative LAME results become
 * the library's error codes.
 */
#include "lame_enc/LameEncoder.h"

#include "lame_enc/EncoderApi.h"

#include <algorithm>

namespace tovrik {
namespace {

constexpr std::uint32_t Channels = 2;

// LAME's worst case for one call: 1.25 bytes per frame plus 7200, counted
// in frames at the output rate, which resampling upwards makes more.
std::uint32_t OutputBufferSize(lame_t lame, std::uint32_t framesPerChunk) {
    const auto inputRate = static_cast<std::uint64_t>(lame_get_in_samplerate(lame));
    const auto outputRate = static_cast<std::uint64_t>(lame_get_out_samplerate(lame));
    // The count is rounded up, and it never drops below the input frames when resampling
    // downwards; e.g. 1152 frames from 32000 to 48000 Hz give 1728, so (1728*5+3)/4 + 7200 = 9360
    // bytes. The max with 1 keeps a zero input rate from dividing by zero.
    const std::uint64_t outputFrames =
        std::max<std::uint64_t>(framesPerChunk, (framesPerChunk * outputRate + inputRate - 1) /
                                                    std::max<std::uint64_t>(inputRate, 1));
    return static_cast<std::uint32_t>((outputFrames * 5 + 3) / 4 + 7200);
}

std::uint32_t EncodeError(int lameResult) {
    // Only -1 is reported as a buffer too small; every other negative result counts as bad
    // parameters.
    constexpr int BufferTooSmall = -1;
    return lameResult == BufferTooSmall ? EncoderErrorBufferTooSmall
                                        : EncoderErrorBadFormatParameters;
}

} // namespace

LameEncoder::LameEncoder(lame_t lame)
    : lame_(lame),
      samplesPerChunk_(static_cast<std::uint32_t>(lame_get_framesize(lame)) * Channels),
      outputBufferSize_(OutputBufferSize(lame, samplesPerChunk_ / Channels)),
      input_(samplesPerChunk_) {}

std::uint32_t LameEncoder::Encode(std::uint32_t samples, const std::int16_t* input,
                                  std::uint8_t* output, std::uint32_t& outputBytes) {
    outputBytes = 0;
    // Samples come in interleaved pairs, and more than a chunk would overrun input_.
    if (samples > samplesPerChunk_ || samples % Channels != 0)
        return EncoderErrorBadFormatParameters;
    // An empty call never reaches LAME and gives no bytes.
    if (samples == 0)
        return EncoderOk;
    std::copy(input, input + samples, input_.begin());
    const int result = lame_encode_buffer_interleaved(lame_.get(), input_.data(),
                                                      static_cast<int>(samples / Channels), output,
                                                      static_cast<int>(outputBufferSize_));
    if (result < 0)
        return EncodeError(result);
    outputBytes = static_cast<std::uint32_t>(result);
    return EncoderOk;
}

std::uint32_t LameEncoder::Flush(std::uint8_t* output, std::uint32_t& outputBytes) {
    outputBytes = 0;
    const int result = lame_encode_flush(lame_.get(), output, static_cast<int>(outputBufferSize_));
    if (result < 0)
        return EncodeError(result);
    outputBytes = static_cast<std::uint32_t>(result);
    return EncoderOk;
}

std::uint32_t LameEncoder::encoderDelay() const {
    // A negative value from LAME is reported as 0.
    return static_cast<std::uint32_t>(std::max(lame_get_encoder_delay(lame_.get()), 0));
}

std::uint32_t LameEncoder::encoderPadding() const {
    return static_cast<std::uint32_t>(std::max(lame_get_encoder_padding(lame_.get()), 0));
}

} // namespace tovrik
