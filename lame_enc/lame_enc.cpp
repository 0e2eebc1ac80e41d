// The four entry points of the encoder library. Each checks its arguments,
// refuses a handle it did not give out, and never lets an exception leave.
#include "lame_enc/EncoderApi.h"
#include "lame_enc/InfoTagEncoder.h"
#include "lame_enc/LameEncoder.h"
#include "lame_enc/LameSettings.h"
#include "lame_enc/OpenStreams.h"
#include "lame_enc/SegmentedEncoder.h"

#include <memory>
#include <new>
#include <system_error>

struct EncoderStream {
    std::unique_ptr<tovrik::ChunkEncoder> Encoder;
};

namespace {

// A C interface hands out bare handles and keeps no context of its own, so
// the table of open streams is the library's one piece of process state.
tovrik::OpenStreams& Streams() {
    static tovrik::OpenStreams streams;
    return streams;
}

bool IsOpen(EncoderHandle stream) {
    return stream != nullptr && Streams().Contains(stream);
}

// Without the bit reservoir every MPEG frame stands alone, and without
// resampling every frame starts on a whole input frame, so the stream can be
// encoded in segments on every core; otherwise one context encodes it all.
std::unique_ptr<tovrik::ChunkEncoder> AudioEncoderFor(const EncoderConfig& config, lame_t lame) {
    const bool framesStandAlone = config.noBitReservoir != EncoderFalse;
    const bool resampled = lame_get_in_samplerate(lame) != lame_get_out_samplerate(lame);
    if (!framesStandAlone || resampled)
        return std::make_unique<tovrik::LameEncoder>(lame);
    return std::make_unique<tovrik::SegmentedEncoder>(lame, [config]() -> lame_t {
        lame_t fresh = lame_init();
        if (fresh != nullptr && tovrik::ConfigureLame(config, fresh) != EncoderOk) {
            lame_close(fresh);
            return nullptr;
        }
        return fresh;
    });
}

// The audio encoder, behind the tag frame when the record asks for it.
std::unique_ptr<tovrik::ChunkEncoder> EncoderFor(const EncoderConfig& config, lame_t lame) {
    if (config.writeVbrHeader == EncoderFalse)
        return AudioEncoderFor(config, lame);
    const tovrik::InfoTagSettings settings = tovrik::InfoTagSettingsOf(lame);
    return std::make_unique<tovrik::InfoTagEncoder>(AudioEncoderFor(config, lame), settings);
}

} // namespace

uint32_t beInitStream(const EncoderConfig* config, uint32_t* samplesPerChunk,
                      uint32_t* outputBufferSize, EncoderHandle* stream) {
    if (config == nullptr || samplesPerChunk == nullptr || outputBufferSize == nullptr ||
        stream == nullptr)
        return EncoderErrorBadHandle;
    *stream = nullptr;
    if (config->kind != EncoderConfigLame || config->version != EncoderConfigVersion ||
        config->size != EncoderConfigSize)
        return EncoderErrorBadFormat;
    try {
        lame_t lame = lame_init();
        if (lame == nullptr)
            return EncoderErrorNoMoreHandles;
        if (const uint32_t result = tovrik::ConfigureLame(*config, lame); result != EncoderOk) {
            lame_close(lame);
            return result;
        }
        auto opened = std::make_unique<EncoderStream>(EncoderStream{EncoderFor(*config, lame)});
        *samplesPerChunk = opened->Encoder->samplesPerChunk();
        *outputBufferSize = opened->Encoder->outputBufferSize();
        Streams().Add(opened.get());
        *stream = opened.release();
        return EncoderOk;
    } catch (const std::bad_alloc&) {
        return EncoderErrorNoMoreHandles;
    } catch (const std::system_error&) { // no thread could be started
        return EncoderErrorNoMoreHandles;
    }
}

uint32_t beEncodeChunk(EncoderHandle stream, uint32_t samples, const int16_t* input,
                       uint8_t* output, uint32_t* outputBytes) {
    if (outputBytes == nullptr)
        return EncoderErrorBadHandle;
    *outputBytes = 0;
    if (!IsOpen(stream) || output == nullptr || (input == nullptr && samples != 0))
        return EncoderErrorBadHandle;
    try {
        return stream->Encoder->Encode(samples, input, output, *outputBytes);
    } catch (const std::bad_alloc&) {
        return EncoderErrorNoMoreHandles;
    }
}

uint32_t beDeinitStream(EncoderHandle stream, uint8_t* output, uint32_t* outputBytes) {
    if (outputBytes == nullptr)
        return EncoderErrorBadHandle;
    *outputBytes = 0;
    if (!IsOpen(stream) || output == nullptr)
        return EncoderErrorBadHandle;
    try {
        return stream->Encoder->Flush(output, *outputBytes);
    } catch (const std::bad_alloc&) {
        return EncoderErrorNoMoreHandles;
    }
}

uint32_t beInfoTag(EncoderHandle stream, uint8_t* output, uint32_t* outputBytes) {
    if (outputBytes == nullptr)
        return EncoderErrorBadHandle;
    *outputBytes = 0;
    if (!IsOpen(stream) || output == nullptr)
        return EncoderErrorBadHandle;
    try {
        return stream->Encoder->InfoTag(output, *outputBytes);
    } catch (const std::bad_alloc&) {
        return EncoderErrorNoMoreHandles;
    }
}

uint32_t beCloseStream(EncoderHandle stream) {
    if (stream == nullptr || !Streams().Remove(stream))
        return EncoderErrorBadHandle;
    delete stream;
    return EncoderOk;
}
