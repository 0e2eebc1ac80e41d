// Tests of the encoder library's refusals: bad records, arguments and handles.

#include "lame_enc/EncoderApi.h"
#include "tests/lame_enc/EncodeWithLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tovrik::test {
namespace {

// Short names for the codes the library returns; the expectations compare them as uint32_t.
constexpr std::uint32_t Ok = EncoderOk;
constexpr std::uint32_t BadFormat = EncoderErrorBadFormat;
constexpr std::uint32_t BadParameters = EncoderErrorBadFormatParameters;
constexpr std::uint32_t BadHandle = EncoderErrorBadHandle;

// One bad record: spoil changes a single field of the recorder's record, and expected is the code
// beInitStream must return.
struct RecordCase {
    std::string name;
    std::function<void(EncoderConfig&)> spoil;
    std::uint32_t expected;
};

TEST(BeInitStream, RefusesRecordsItCannotEncodeWithAndOpensNoStream) {
    // Fields of the record's layout (kind, version, size) give BadFormat; values the encoder
    // cannot use give BadParameters.
    const RecordCase cases[] = {
        {"other kind", [](EncoderConfig& c) { c.kind = 0; }, BadFormat},
        {"version 2", [](EncoderConfig& c) { c.version = 2; }, BadFormat},
        {"size 330", [](EncoderConfig& c) { c.size = 330; }, BadFormat},
        {"CBR 100 kbit/s", [](EncoderConfig& c) { c.bitRate = 100; }, BadParameters},
        {"CBR 0 kbit/s", [](EncoderConfig& c) { c.bitRate = 0; }, BadParameters},
        {"VBR maximum 384",
         [](EncoderConfig& c) {
             c.enableVbr = EncoderTrue;
             c.maxBitRate = 384;
         },
         BadParameters},
        {"VBR quality 10",
         [](EncoderConfig& c) {
             c.enableVbr = EncoderTrue;
             c.vbrQuality = 10;
         },
         BadParameters},
        {"mode 4", [](EncoderConfig& c) { c.mode = 4; }, BadParameters},
        {"mode -1", [](EncoderConfig& c) { c.mode = -1; }, BadParameters},
        {"input rate 0", [](EncoderConfig& c) { c.inputRate = 0; }, BadParameters},
        {"output rate 22050", [](EncoderConfig& c) { c.outputRate = 22050; }, BadParameters},
        {"MPEG-2", [](EncoderConfig& c) { c.mpegVersion = 0; }, BadParameters},
        {"a preset", [](EncoderConfig& c) { c.preset = 0; }, BadParameters},
        {"emphasis 2", [](EncoderConfig& c) { c.emphasis = 2; }, BadParameters},
        {"ABR 500 kbit/s", [](EncoderConfig& c) { c.abrBitRate = 500000; }, BadParameters},
    };
    for (const RecordCase& c : cases) {
        // A fresh record each time, so each case spoils exactly one field.
        EncoderConfig config = RecorderConfig();
        c.spoil(config);
        std::uint32_t samplesPerChunk = 0, outputBufferSize = 0;
        EncoderHandle stream = nullptr;
        EXPECT_EQ(beInitStream(&config, &samplesPerChunk, &outputBufferSize, &stream), c.expected)
            << c.name;
        // A refused record must leave the handle null, so there is nothing to close.
        EXPECT_EQ(stream, nullptr) << c.name;
    }
}

// Each call nulls exactly one pointer; all four must be refused, and no stream is opened.
TEST(BeInitStream, NullArgumentsAreRefusedAsBadHandle) {
    const EncoderConfig config = RecorderConfig();
    std::uint32_t samplesPerChunk = 0, outputBufferSize = 0;
    EncoderHandle stream = nullptr;
    EXPECT_EQ(beInitStream(nullptr, &samplesPerChunk, &outputBufferSize, &stream), BadHandle);
    EXPECT_EQ(beInitStream(&config, nullptr, &outputBufferSize, &stream), BadHandle);
    EXPECT_EQ(beInitStream(&config, &samplesPerChunk, nullptr, &stream), BadHandle);
    EXPECT_EQ(beInitStream(&config, &samplesPerChunk, &outputBufferSize, nullptr), BadHandle);
    EXPECT_EQ(stream, nullptr);
}

// A stream opened with the recorder's record.
class OpenStream : public testing::Test {
protected:
    // If the open fails, ASSERT_EQ ends the test before its body; TearDown still runs and sees a
    // null stream.
    void SetUp() override {
        const EncoderConfig config = RecorderConfig();
        ASSERT_EQ(beInitStream(&config, &samplesPerChunk, &outputBufferSize, &stream), Ok);
        // Each encode call writes into this buffer, sized to what beInitStream reported.
        output.resize(outputBufferSize);
    }
    void TearDown() override {
        // Tests that close the stream themselves set it to null so it is not closed twice.
        if (stream != nullptr) {
            EXPECT_EQ(beCloseStream(stream), Ok);
        }
    }

    std::uint32_t samplesPerChunk = 0, outputBufferSize = 0;
    EncoderHandle stream = nullptr;
    std::vector<std::uint8_t> output;
};

// The segmented encoder holds frames back, so its buffer is larger than
// what one LAME call can give.
TEST_F(OpenStream, ChunkIsOneMpeg1FrameOfStereoAndBufferFitsLamesWorstCase) {
    // 2 × 1152 = 2304 interleaved values: one 1152-sample frame per channel.
    EXPECT_EQ(samplesPerChunk, 2u * 1152u);
    // 1152 × 5/4 + 7200 = 8640 bytes at least.
    EXPECT_GE(outputBufferSize, 1152u * 5 / 4 + 7200);
}

// The same tones handed in chunk by chunk, with refused calls between the
// chunks, must give the very bytes of a run without them.
TEST_F(OpenStream, TooManyOrAnOddNumberOfValuesAreRefusedAndEncodeNothing) {
    const std::vector<std::int16_t> samples = StereoSine({1000, 16384}, {1500, 8192}, 0.5);
    // 2306 is too many, 2305 is too many and odd, and 3 is odd though few enough.
    const std::uint32_t refusedCounts[] = {samplesPerChunk + 2, samplesPerChunk + 1, 3};
    std::vector<std::uint8_t> bytes;
    std::uint32_t outputBytes = 0;
    for (std::size_t done = 0; done < samples.size(); done += samplesPerChunk) {
        for (std::uint32_t count : refusedCounts) {
            // Counts that would read past the end are skipped: at the last offset, 43776, only 324
            // values remain, so only 3 is tried there.
            if (done + count > samples.size())
                continue;
            // Nonzero beforehand, so the check below shows a refusal writes 0.
            outputBytes = 1;
            EXPECT_EQ(
                beEncodeChunk(stream, count, samples.data() + done, output.data(), &outputBytes),
                BadParameters)
                << count;
            EXPECT_EQ(outputBytes, 0u) << count;
        }
        // The accepted call takes a full chunk, or whatever is left.
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(samplesPerChunk, samples.size() - done));
        ASSERT_EQ(beEncodeChunk(stream, count, samples.data() + done, output.data(), &outputBytes),
                  Ok);
        bytes.insert(bytes.end(), output.begin(), output.begin() + outputBytes);
    }
    ASSERT_EQ(beDeinitStream(stream, output.data(), &outputBytes), Ok);
    bytes.insert(bytes.end(), output.begin(), output.begin() + outputBytes);

    // The reference run also calls beInfoTag, so equality also needs that call to leave its first
    // frame as it was with the recorder's record.
    EXPECT_EQ(bytes, EncodeWithLibrary(RecorderConfig(), samples).bytes);
}

TEST_F(OpenStream, NullBuffersAreRefusedAsBadHandle) {
    // Zero-valued silence is enough: only the null pointers are under test.
    const std::vector<std::int16_t> samples(samplesPerChunk);
    std::uint32_t outputBytes = 0;
    EXPECT_EQ(beEncodeChunk(stream, samplesPerChunk, nullptr, output.data(), &outputBytes),
              BadHandle);
    EXPECT_EQ(beEncodeChunk(stream, samplesPerChunk, samples.data(), nullptr, &outputBytes),
              BadHandle);
    EXPECT_EQ(beEncodeChunk(stream, samplesPerChunk, samples.data(), output.data(), nullptr),
              BadHandle);
    EXPECT_EQ(beDeinitStream(stream, nullptr, &outputBytes), BadHandle);
    EXPECT_EQ(beDeinitStream(stream, output.data(), nullptr), BadHandle);
}

// Handles the library did not give out, or has already closed, are refused
// without being used: null, a foreign address, a closed stream.
TEST_F(OpenStream, HandlesNotOpenAreRefusedAsBadHandle) {
    int foreign = 0;
    // The handle is kept before closing, to try it again once closed.
    EncoderHandle closed = stream;
    ASSERT_EQ(beCloseStream(stream), Ok);
    // Cleared so TearDown does not close it a second time.
    stream = nullptr;

    const std::vector<std::int16_t> samples(samplesPerChunk);
    // Null, an address the library never gave out, and the closed handle.
    for (EncoderHandle handle :
         {EncoderHandle{nullptr}, reinterpret_cast<EncoderHandle>(&foreign), closed}) {
        std::uint32_t outputBytes = 1;
        EXPECT_EQ(
            beEncodeChunk(handle, samplesPerChunk, samples.data(), output.data(), &outputBytes),
            BadHandle);
        // A refused call must reset outputBytes from 1 to 0.
        EXPECT_EQ(outputBytes, 0u);
        outputBytes = 1;
        EXPECT_EQ(beDeinitStream(handle, output.data(), &outputBytes), BadHandle);
        EXPECT_EQ(outputBytes, 0u);
        // Closing is refused too, so a second close of the same handle returns BadHandle.
        EXPECT_EQ(beCloseStream(handle), BadHandle);
    }
}

} // namespace
} // namespace tovrik::test
