// A stand-in for the encoder library: records what the writer hands it and
// answers with the results a test sets. Built twice; with
// FAKE_WITHOUT_DEINIT it lacks the beDeinitStream entry point.
#include "tests/export/fake_lame_enc/FakeEncoder.h"

#include <algorithm>
#include <cstring>

using tovrik::test::FakeEncoder;

// The one stream the fake hands out: open is set by beInitStream and cleared by beCloseStream.
struct EncoderStream {
    bool open = false;
};

namespace {

// Built on the first call and kept for as long as the library stays loaded, so every entry point
// sees the same answers and records.
FakeEncoder& State() {
    static FakeEncoder state;
    return state;
}

EncoderStream& TheStream() {
    static EncoderStream stream;
    return stream;
}

// Only the one stream, and only while it is open, passes; any other handle is counted as a misuse.
bool Usable(EncoderHandle stream) {
    if (stream == &TheStream() && TheStream().open)
        return true;
    ++State().misuses;
    return false;
}

} // namespace

extern "C" {

LAME_ENC_EXPORT FakeEncoder* fakeEncoder() {
    return &State();
}

uint32_t beInitStream(const EncoderConfig* config, uint32_t* samplesPerChunk,
                      uint32_t* outputBufferSize, EncoderHandle* stream) {
    // The config is kept even when init then fails, so a test can check what a refused call was
    // handed.
    State().configs.push_back(*config);
    if (State().initResult != EncoderOk)
        return State().initResult;
    // A second init while the stream is open counts as a misuse but still succeeds on the same
    // stream.
    if (TheStream().open)
        ++State().misuses;
    TheStream().open = true;
    *samplesPerChunk = State().samplesPerChunk;
    *outputBufferSize =
        State().outputBufferSize != 0 ? State().outputBufferSize : 4 + State().samplesPerChunk * 2;
    *stream = &TheStream();
    return EncoderOk;
}

uint32_t beEncodeChunk(EncoderHandle stream, uint32_t samples, const int16_t* input,
                       uint8_t* output, uint32_t* outputBytes) {
    if (!Usable(stream))
        return EncoderErrorBadHandle;
    State().chunks.emplace_back(input, input + samples);
    // For 2304 samples (0x900) the first four bytes are 00 09 00 00.
    for (int byte = 0; byte < 4; ++byte)
        output[byte] = static_cast<uint8_t>(samples >> (8 * byte));
    std::memcpy(output + 4, input, samples * 2);
    *outputBytes = 4 + samples * 2 + State().overstatedChunkBytes;
    // The output is written and counted even when the set result is an error.
    return State().encodeResult;
}

#ifndef FAKE_WITHOUT_DEINIT
uint32_t beDeinitStream(EncoderHandle stream, uint8_t* output, uint32_t* outputBytes) {
    if (!Usable(stream))
        return EncoderErrorBadHandle;
    ++State().flushes;
    std::memcpy(output, tovrik::test::FakeFlushBytes, tovrik::test::FakeFlushSize);
    *outputBytes = tovrik::test::FakeFlushSize + State().overstatedFlushBytes;
    return State().deinitResult;
}
#endif

uint32_t beInfoTag(EncoderHandle stream, uint8_t* output, uint32_t* outputBytes) {
    if (!Usable(stream))
        return EncoderErrorBadHandle;
    ++State().tagCalls;
    std::copy(State().tag.begin(), State().tag.end(), output);
    *outputBytes = static_cast<uint32_t>(State().tag.size()) + State().overstatedTagBytes;
    return State().tagResult;
}

uint32_t beCloseStream(EncoderHandle stream) {
    if (!Usable(stream))
        return EncoderErrorBadHandle;
    ++State().closes;
    // Any later call with this handle fails as a misuse.
    TheStream().open = false;
    return EncoderOk;
}
}
