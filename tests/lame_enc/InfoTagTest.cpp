// The info tag frame the library puts in front of a stream when the record
// asks for the VBR header: players decode exactly the input's length, VBR
// durations are true, the tag's counts, seek table and CRCs describe the
// file, and the audio frames behind it are those of an untagged stream.
#include "lame_enc/EncoderApi.h"
#include "tests/lame_enc/EncodeWithLibrary.h"
#include "tests/lame_enc/Mp3FrameHeaders.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>

namespace tovrik::test {
namespace {

constexpr double Rate = 44100;

std::uint32_t BigEndian(const std::uint8_t* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

// CRC-16 as LAME's tag defines it (polynomial 0x8005, reflected, from 0),
// bit by bit.
std::uint16_t BitwiseCrc16(const std::uint8_t* bytes, std::size_t count) {
    unsigned crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

// A tone in the left channel, noise whose level steps from -60 to -3 dBFS
// in the right: VBR frames then vary in size.
std::vector<std::int16_t> ToneAndNoise(std::size_t frames) {
    std::vector<std::int16_t> samples(frames * 2);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> white(-1, 1);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double level = std::pow(10.0, (-60 + 19 * std::fmod(t, 4.0)) / 20);
        samples[2 * i] = static_cast<std::int16_t>(
            std::lround(20000 * std::sin(2 * std::numbers::pi * 440 * t)));
        samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(32000 * level * white(random)));
    }
    return samples;
}

struct TagCase {
    std::string name;
    std::function<void(EncoderConfig&)> configure;
};

void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.name;
}

class TaggedStreams : public testing::TestWithParam<TagCase> {};

TEST_P(TaggedStreams, DecodeToTheInputLengthAndDescribeTheFile) {
    EncoderConfig config = RecorderConfig();
    GetParam().configure(config);
    const bool vbr = config.enableVbr != EncoderFalse || config.abrBitRate != 0;
    const TempDir folder;
    // Lengths ending on and off the frame grid, one within a single frame,
    // one over seams between the library's segments.
    for (const std::size_t inputFrames :
         {std::size_t{700}, std::size_t{1152 * 40}, static_cast<std::size_t>(23.3 * Rate)}) {
        SCOPED_TRACE(inputFrames);
        const std::vector<std::int16_t> samples = ToneAndNoise(inputFrames);
        config.writeVbrHeader = EncoderFalse;
        const EncodedStream plain = EncodeWithLibrary(config, samples);
        config.writeVbrHeader = EncoderTrue;
        const EncodedStream tagged = EncodeWithLibrary(config, samples);
        ASSERT_TRUE(tagged.allCallsSucceeded);
        ASSERT_EQ(tagged.tagResult, std::uint32_t{EncoderOk});
        EXPECT_EQ(plain.tagBytes, 0u);

        // One frame in front; behind it the untagged stream byte for byte.
        const Mp3Frames frames = ReadMp3Frames(tagged.bytes);
        ASSERT_TRUE(frames.coversWholeStream);
        ASSERT_EQ(frames.frames.front().length, tagged.tagBytes);
        ASSERT_TRUE(std::equal(tagged.bytes.begin() + tagged.tagBytes, tagged.bytes.end(),
                               plain.bytes.begin(), plain.bytes.end()));

        const std::vector<std::uint8_t>& file = tagged.bytes;
        const std::size_t sideInfo = frames.frames.front().channelMode == 3 ? 17 : 32;
        const std::uint8_t* xing = file.data() + 4 + sideInfo;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(xing), 4), vbr ? "Xing" : "Info");
        EXPECT_EQ(BigEndian(xing + 4, 4), 0x0Fu);
        const std::size_t audioFrames = frames.frames.size() - 1;
        EXPECT_EQ(BigEndian(xing + 8, 4), audioFrames);
        EXPECT_EQ(BigEndian(xing + 12, 4), file.size());
        // Entry i points into the file within 1/256 of where the audio at
        // i % of the duration starts.
        const std::uint8_t* toc = xing + 16;
        for (int i = 0; i < 100; ++i) {
            const auto& frame = frames.frames[1 + audioFrames * static_cast<std::size_t>(i) / 100];
            const double pointed = toc[i] / 256.0 * static_cast<double>(file.size());
            EXPECT_NEAR(pointed, static_cast<double>(i == 0 ? 0 : frame.offset),
                        static_cast<double>(file.size()) / 256 + 1)
                << "entry " << i;
        }
        const std::uint8_t* lame = xing + 120;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(lame), 4), "LAME");
        const std::uint32_t gaps = BigEndian(lame + 21, 3);
        const std::uint32_t delay = gaps >> 12, padding = gaps & 0xFFF;
        EXPECT_EQ(delay, 576u);
        EXPECT_EQ(std::uint64_t{delay} + inputFrames + padding, audioFrames * 1152);
        EXPECT_EQ(BigEndian(lame + 28, 4), file.size());
        EXPECT_EQ(BigEndian(lame + 32, 2),
                  BitwiseCrc16(file.data() + tagged.tagBytes, file.size() - tagged.tagBytes));
        const std::size_t crcAt = static_cast<std::size_t>(lame + 34 - file.data());
        EXPECT_EQ(BigEndian(lame + 34, 2), BitwiseCrc16(file.data(), crcAt));

        const auto path = folder / (GetParam().name + std::to_string(inputFrames) + ".mp3");
        WriteBytes(path, file);
        const DecodedMp3 decoded = DecodeMp3File(path.string());
        EXPECT_EQ(decoded.frames(), inputFrames) << "libmpg123";
        EXPECT_EQ(FfmpegDecodedFrames(path.string()), inputFrames) << "ffmpeg";
        if (vbr) {
            EXPECT_NEAR(FfprobeSeconds(path.string()), static_cast<double>(inputFrames) / Rate,
                        1152 / Rate);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, TaggedStreams,
    testing::Values(TagCase{"Cbr128JointStereo", [](EncoderConfig&) {}},
                    // A 32 kbit/s frame is too small for the tag: its frame is larger.
                    TagCase{"Cbr32Stereo",
                            [](EncoderConfig& c) {
                                c.mode = EncoderModeStereo;
                                c.bitRate = 32;
                            }},
                    TagCase{"Cbr64Mono",
                            [](EncoderConfig& c) {
                                c.mode = EncoderModeMono;
                                c.bitRate = 64;
                            }},
                    TagCase{"Vbr32To320",
                            [](EncoderConfig& c) {
                                c.enableVbr = EncoderTrue;
                                c.bitRate = 32;
                                c.maxBitRate = 320;
                            }},
                    TagCase{"Abr160", [](EncoderConfig& c) { c.abrBitRate = 160000; }},
                    TagCase{"BitReservoirOnOneContext",
                            [](EncoderConfig& c) { c.noBitReservoir = EncoderFalse; }}),
    [](const testing::TestParamInfo<TagCase>& info) { return info.param.name; });

// The tag describes a complete stream: asked for before the flush, it is
// refused and gives nothing.
TEST(InfoTag, IsRefusedBeforeTheFlush) {
    EncoderConfig config = RecorderConfig();
    config.writeVbrHeader = EncoderTrue;
    std::uint32_t samplesPerChunk = 0, outputBufferSize = 0;
    EncoderHandle stream = nullptr;
    ASSERT_EQ(beInitStream(&config, &samplesPerChunk, &outputBufferSize, &stream),
              std::uint32_t{EncoderOk});
    std::vector<std::uint8_t> output(outputBufferSize);
    std::uint32_t outputBytes = 1;
    EXPECT_NE(beInfoTag(stream, output.data(), &outputBytes), std::uint32_t{EncoderOk});
    EXPECT_EQ(outputBytes, 0u);
    EXPECT_EQ(beCloseStream(stream), std::uint32_t{EncoderOk});
}

} // namespace
} // namespace tovrik::test
