// An encoder that puts an info tag frame in front of another encoder's
// stream and fills it in once the stream is complete. Used by the library's
// entry points (lame_enc.cpp) when the record asks for the tag.
#pragma once

#include "lame_enc/ChunkEncoder.h"
#include "lame_enc/InfoTag.h"

#include <memory>

namespace tovrik {

// The first bytes out are a placeholder of the tag frame's size; every
// frame after it is the inner encoder's, unchanged, and is measured as it
// passes (its length, the bytes and their CRC) for the tag.
class InfoTagEncoder : public ChunkEncoder {
public:
    InfoTagEncoder(std::unique_ptr<ChunkEncoder> inner, const InfoTagSettings& settings);

    std::uint32_t samplesPerChunk() const override { return inner_->samplesPerChunk(); }
    std::uint32_t outputBufferSize() const override;
    std::uint32_t Encode(std::uint32_t samples, const std::int16_t* input, std::uint8_t* output,
                         std::uint32_t& outputBytes) override;
    std::uint32_t Flush(std::uint8_t* output, std::uint32_t& outputBytes) override;
    std::uint32_t encoderDelay() const override { return inner_->encoderDelay(); }
    std::uint32_t encoderPadding() const override { return inner_->encoderPadding(); }
    // EncoderErrorBadFormatParameters before the flush, or when the inner
    // stream was no run of whole MPEG-1 layer III frames.
    std::uint32_t InfoTag(std::uint8_t* output, std::uint32_t& outputBytes) override;

private:
    // Puts the placeholder in front of the first output and measures the
    // inner encoder's bytes behind it.
    template <class Call>
    std::uint32_t Pass(std::uint8_t* output, std::uint32_t& outputBytes, Call call);
    void Measure(const std::uint8_t* bytes, std::size_t count);

    std::unique_ptr<ChunkEncoder> inner_;
    InfoTagSettings settings_;
    bool placeholderOut_ = false;
    bool flushed_ = false;
    bool framesValid_ = true;
    StreamSummary stream_;
    // The frame being measured: its header as far as it has come, then the
    // bytes still to pass.
    std::array<std::uint8_t, 4> header_{};
    std::size_t headerBytes_ = 0;
    std::size_t frameLeft_ = 0;
};

} // namespace tovrik
