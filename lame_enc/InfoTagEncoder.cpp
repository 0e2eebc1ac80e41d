/*
 * Wraps another ChunkEncoder so that its stream can later get an info tag. The output of the first
 * Encode or Flush starts with a placeholder frame the size of the tag frame, and every byte the
 * inner encoder gives is measured: CRC, byte count and frame lengths read from each MPEG header.
 * After Flush, InfoTag builds the real frame from these measurements and the inner encoder's delay
 * and padding, for the caller to write over the placeholder.
 */
#include "lame_enc/InfoTagEncoder.h"

#include "lame_enc/EncoderApi.h"
#include "lame_enc/Mp3Frame.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tovrik {

InfoTagEncoder::InfoTagEncoder(std::unique_ptr<ChunkEncoder> inner, const InfoTagSettings& settings)
    : inner_(std::move(inner)), settings_(settings) {}

std::uint32_t InfoTagEncoder::outputBufferSize() const {
    // Leaves room for the placeholder ahead of the inner encoder's bytes.
    return inner_->outputBufferSize() + settings_.frameBytes;
}

std::uint32_t InfoTagEncoder::Encode(std::uint32_t samples, const std::int16_t* input,
                                     std::uint8_t* output, std::uint32_t& outputBytes) {
    // Once flushed, more audio is refused and nothing is output.
    if (flushed_) {
        outputBytes = 0;
        return EncoderErrorBadFormatParameters;
    }
    return Pass(output, outputBytes, [&](std::uint8_t* at, std::uint32_t& bytes) {
        return inner_->Encode(samples, input, at, bytes);
    });
}

std::uint32_t InfoTagEncoder::Flush(std::uint8_t* output, std::uint32_t& outputBytes) {
    // A second Flush gives nothing and succeeds.
    if (flushed_) {
        outputBytes = 0;
        return EncoderOk;
    }
    const std::uint32_t result =
        Pass(output, outputBytes,
             [&](std::uint8_t* at, std::uint32_t& bytes) { return inner_->Flush(at, bytes); });
    // Set even when the inner flush fails, so later Encode calls are refused.
    flushed_ = true;
    return result;
}

template <class Call>
std::uint32_t InfoTagEncoder::Pass(std::uint8_t* output, std::uint32_t& outputBytes, Call call) {
    std::uint32_t front = 0;
    // The placeholder goes out only once; front shifts where the inner encoder writes.
    if (!placeholderOut_) {
        const std::vector<std::uint8_t> placeholder = PlaceholderFrame(settings_);
        std::memcpy(output, placeholder.data(), placeholder.size());
        front = static_cast<std::uint32_t>(placeholder.size());
    }
    std::uint32_t innerBytes = 0;
    const std::uint32_t result = call(output + front, innerBytes);
    // A count beyond the inner buffer is passed on for the caller to refuse.
    if (innerBytes <= inner_->outputBufferSize())
        Measure(output + front, innerBytes);
    else
        framesValid_ = false;
    // Set even when the call returned an error, as the placeholder bytes were already placed.
    placeholderOut_ = true;
    outputBytes = front + innerBytes;
    return result;
}

void InfoTagEncoder::Measure(const std::uint8_t* bytes, std::size_t count) {
    stream_.musicCrc = Crc16(bytes, count, stream_.musicCrc);
    stream_.audioBytes += count;
    // A frame or header may span calls: frameLeft_ and headerBytes_ keep the position between
    // them.
    while (count > 0 && framesValid_) {
        if (frameLeft_ > 0) {
            const std::size_t step = std::min(frameLeft_, count);
            frameLeft_ -= step;
            bytes += step;
            count -= step;
            continue;
        }
        const std::size_t step = std::min(header_.size() - headerBytes_, count);
        std::memcpy(header_.data() + headerBytes_, bytes, step);
        headerBytes_ += step;
        bytes += step;
        count -= step;
        // The header is incomplete; the rest comes with the next chunk.
        if (headerBytes_ < header_.size())
            break;
        const std::size_t length = Mpeg1LayerIIIFrameLength(header_.data());
        // A length shorter than the header or over 65535 stops the frame walk for good, while CRC
        // and byte count go on.
        framesValid_ =
            length >= header_.size() && length <= std::numeric_limits<std::uint16_t>::max();
        stream_.frameBytes.push_back(static_cast<std::uint16_t>(length));
        frameLeft_ = length - header_.size();
        headerBytes_ = 0;
    }
}

std::uint32_t InfoTagEncoder::InfoTag(std::uint8_t* output, std::uint32_t& outputBytes) {
    outputBytes = 0;
    // Needs a flushed stream whose bytes ended exactly at a frame boundary.
    if (!flushed_ || !framesValid_ || frameLeft_ != 0 || headerBytes_ != 0)
        return EncoderErrorBadFormatParameters;
    // Read only now, as the padding is known once the stream is flushed.
    stream_.encoderDelay = inner_->encoderDelay();
    stream_.encoderPadding = inner_->encoderPadding();
    const std::vector<std::uint8_t> frame = InfoTagFrame(settings_, stream_);
    std::memcpy(output, frame.data(), frame.size());
    outputBytes = static_cast<std::uint32_t>(frame.size());
    return EncoderOk;
}

} // namespace tovrik
