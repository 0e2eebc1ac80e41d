// One configured LAME encoding stream behind a handle of the encoder library.
// Used by the library's entry points (lame_enc.cpp).
#pragma once

#include "lame_enc/ChunkEncoder.h"

#include <lame/lame.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tovrik {

// One configured LAME context fed with chunks of 16-bit interleaved stereo:
// a whole number of MPEG frames per chunk, one output buffer size that holds
// what any chunk or the final flush gives.
class LameEncoder : public ChunkEncoder {
public:
    // Takes over a context that lame_init_params has accepted.
    explicit LameEncoder(lame_t lame);

    std::uint32_t samplesPerChunk() const override { return samplesPerChunk_; }
    std::uint32_t outputBufferSize() const override { return outputBufferSize_; }

    // Encodes `samples` values (an even count, at most samplesPerChunk) into
    // output, which holds outputBufferSize bytes. EncoderOk or an error code;
    // on error nothing is encoded and outputBytes is 0.
    std::uint32_t Encode(std::uint32_t samples, const std::int16_t* input, std::uint8_t* output,
                         std::uint32_t& outputBytes) override;
    // Encodes what LAME still holds and ends the last frame.
    std::uint32_t Flush(std::uint8_t* output, std::uint32_t& outputBytes) override;
    std::uint32_t encoderDelay() const override;
    std::uint32_t encoderPadding() const override;

private:
    struct CloseLame {
        void operator()(lame_t lame) const { lame_close(lame); }
    };
    std::unique_ptr<lame_global_flags, CloseLame> lame_;
    std::uint32_t samplesPerChunk_;
    std::uint32_t outputBufferSize_;
    // LAME's interleaved entry takes a non-const buffer, so the caller's
    // input is copied here rather than handed over.
    std::vector<short> input_;
};

} // namespace tovrik
