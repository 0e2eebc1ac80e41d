/*
 * Builds the test inputs and runs one whole encode. RecorderConfig gives the base record that
 * tests change, and StereoSine gives the interleaved 16-bit values. EncodeWithLibrary drives one
 * stream from beInitStream to beCloseStream, joining every output buffer into one byte vector that
 * WriteBytes can put in a file.
 */
#include "tests/lame_enc/EncodeWithLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace tovrik::test {

EncoderConfig RecorderConfig() {
    EncoderConfig config{};
    config.kind = EncoderConfigLame;
    config.version = EncoderConfigVersion;
    config.size = EncoderConfigSize;
    config.inputRate = 44100;
    config.outputRate = 0;
    config.mode = EncoderModeJointStereo;
    config.bitRate = 128;
    config.maxBitRate = 320;
    config.preset = -1;
    config.mpegVersion = 1;
    config.vbrQuality = 2;
    config.vbrMethod = 0;
    config.noBitReservoir = EncoderTrue;
    // 0xFD is the complement of 0x02, so quality 2 is taken; QualityWord tests this rule.
    config.quality = 0xFD02;
    return config;
}

std::vector<std::int16_t> StereoSine(SineChannel left, SineChannel right, double seconds) {
    constexpr double Rate = 44100;
    // Truncates: 0.5 s gives 22050 frames, so 44100 values, with left at even and right at odd
    // indices.
    const auto frames = static_cast<std::size_t>(seconds * Rate);
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / Rate;
        samples[2 * i] = static_cast<std::int16_t>(
            std::lround(left.amplitude * std::sin(left.frequency * phase)));
        samples[2 * i + 1] = static_cast<std::int16_t>(
            std::lround(right.amplitude * std::sin(right.frequency * phase)));
    }
    return samples;
}

EncodedStream EncodeWithLibrary(const EncoderConfig& config,
                                const std::vector<std::int16_t>& samples) {
    EncodedStream result;
    EncoderHandle stream = nullptr;
    result.initResult =
        beInitStream(&config, &result.samplesPerChunk, &result.outputBufferSize, &stream);
    // A refused record leaves bytes empty and no stream to close.
    if (result.initResult != EncoderOk)
        return result;
    std::vector<std::uint8_t> output(result.outputBufferSize);
    std::uint32_t outputBytes = 0;
    // Appends the bytes the last call reported and folds that call's code into allCallsSucceeded.
    const auto keep = [&](std::uint32_t code) {
        result.allCallsSucceeded = result.allCallsSucceeded && code == EncoderOk;
        result.bytes.insert(result.bytes.end(), output.begin(), output.begin() + outputBytes);
    };
    for (std::size_t done = 0; done < samples.size();) {
        // With 2304-value chunks, 44100 values make 19 full chunks and a last one of 324.
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(result.samplesPerChunk, samples.size() - done));
        keep(beEncodeChunk(stream, count, samples.data() + done, output.data(), &outputBytes));
        done += count;
    }
    keep(beDeinitStream(stream, output.data(), &outputBytes));
    // The tag frame goes over the first frame, as a writer seeks back to it.
    result.tagResult = beInfoTag(stream, output.data(), &outputBytes);
    EXPECT_LE(outputBytes, result.bytes.size());
    // The copy is cut to the stream's length, so it never writes past the end of bytes.
    std::copy_n(output.begin(), std::min<std::size_t>(outputBytes, result.bytes.size()),
                result.bytes.begin());
    result.tagBytes = outputBytes;
    // beInfoTag takes the handle, so the close comes after it.
    EXPECT_EQ(beCloseStream(stream), std::uint32_t{EncoderOk});
    return result;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

} // namespace tovrik::test
