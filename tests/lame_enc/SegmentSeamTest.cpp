// The segmented encoder against one LAME context on the same
// input: the same frames and headers, and decoded audio that matches across
// every seam between segments.
#include "lame_enc/EncoderApi.h"
#include "lame_enc/LameEncoder.h"
#include "lame_enc/LameSettings.h"
#include "lame_enc/SegmentedEncoder.h"
#include "tests/lame_enc/EncodeWithLibrary.h"
#include "tests/lame_enc/Mp3FrameHeaders.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>

namespace tovrik::test {
namespace {

constexpr double Rate = 44100;
constexpr std::size_t FrameValues = 2 * 1152;

lame_t ConfiguredLame(const EncoderConfig& config) {
    lame_t lame = lame_init();
    if (ConfigureLame(config, lame) != EncoderOk) {
        lame_close(lame);
        return nullptr;
    }
    return lame;
}

// A tone gliding from 200 Hz to 5 kHz in the left channel, a tone whose
// level swells and falls in the right, and low noise in both: something
// changes in every frame, so a cold encoder state would show at a seam.
std::vector<std::int16_t> Programme(std::size_t stereoFrames) {
    std::vector<std::int16_t> samples(stereoFrames * 2);
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> hiss(-300, 300);
    double glidePhase = 0;
    for (std::size_t i = 0; i < stereoFrames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        glidePhase += 2 * std::numbers::pi * (200 + 4800 * std::fmod(t / 7, 1.0)) / Rate;
        const double swell = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * t / 3);
        samples[2 * i] =
            static_cast<std::int16_t>(std::lround(9000 * std::sin(glidePhase) + hiss(noise)));
        samples[2 * i + 1] = static_cast<std::int16_t>(
            std::lround(12000 * swell * std::sin(2 * std::numbers::pi * 660 * t) + hiss(noise)));
    }
    return samples;
}

// Hands the values in as the recorder does, a chunk never reaching across a
// run, here runs of 3.3 frames so that chunks fall off the frame grid.
std::vector<std::uint8_t> EncodeInChunks(ChunkEncoder& encoder,
                                         const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes, output(encoder.outputBufferSize());
    std::uint32_t count = 0;
    const auto keep = [&](std::uint32_t result) {
        EXPECT_EQ(result, std::uint32_t{EncoderOk});
        bytes.insert(bytes.end(), output.begin(), output.begin() + count);
    };
    constexpr std::size_t RunValues = 2 * (FrameValues / 2 * 33 / 10);
    for (std::size_t run = 0; run < samples.size(); run += RunValues) {
        const std::size_t runEnd = std::min(samples.size(), run + RunValues);
        for (std::size_t at = run; at < runEnd;) {
            const auto chunk = static_cast<std::uint32_t>(
                std::min<std::size_t>(encoder.samplesPerChunk(), runEnd - at));
            keep(encoder.Encode(chunk, samples.data() + at, output.data(), count));
            at += chunk;
        }
    }
    keep(encoder.Flush(output.data(), count));
    return bytes;
}

std::vector<std::uint8_t> EncodeOnOneContext(const EncoderConfig& config,
                                             const std::vector<std::int16_t>& samples) {
    LameEncoder encoder(ConfiguredLame(config));
    return EncodeInChunks(encoder, samples);
}

std::vector<std::uint8_t> EncodeInSegments(const EncoderConfig& config,
                                           const std::vector<std::int16_t>& samples,
                                           std::uint32_t segmentFrames, std::uint32_t workers = 2) {
    SegmentedEncoder encoder(
        ConfiguredLame(config), [config] { return ConfiguredLame(config); }, segmentFrames,
        workers);
    return EncodeInChunks(encoder, samples);
}

DecodedMp3 Decode(const std::vector<std::uint8_t>& bytes, const TempDir& folder,
                  const std::string& name) {
    WriteBytes(folder / name, bytes);
    return DecodeMp3File((folder / name).string());
}

double Rms(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>* b, std::size_t from,
           std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double d = a[i] - (b ? (*b)[i] : 0);
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}

// Both encodes decode to the same length, and in every 100 ms window the
// difference stays at least 40 dB below the one-context signal.
void ExpectSameAudio(const std::vector<std::uint8_t>& segmented,
                     const std::vector<std::uint8_t>& single) {
    const TempDir folder;
    const DecodedMp3 two = Decode(segmented, folder, "segmented.mp3");
    const DecodedMp3 one = Decode(single, folder, "single.mp3");
    ASSERT_EQ(two.channels, one.channels);
    ASSERT_EQ(two.samples.size(), one.samples.size());
    const std::size_t window =
        static_cast<std::size_t>(Rate / 10) * static_cast<std::size_t>(one.channels);
    for (std::size_t from = 0; from < one.samples.size(); from += window) {
        const std::size_t to = std::min(one.samples.size(), from + window);
        const double signal = Rms(one.samples, nullptr, from, to);
        const double difference = Rms(one.samples, &two.samples, from, to);
        EXPECT_LE(difference, signal / 100)
            << "window at " << static_cast<double>(from / one.channels) / Rate << " s";
    }
}

// Headers are compared whole, so the padding bit too: it must follow the
// pattern of one context from the stream's start.
void ExpectSameFrameHeaders(const std::vector<std::uint8_t>& segmented,
                            const std::vector<std::uint8_t>& single, bool bitRatesMayDiffer) {
    const Mp3Frames two = ReadMp3Frames(segmented);
    const Mp3Frames one = ReadMp3Frames(single);
    ASSERT_TRUE(two.coversWholeStream);
    ASSERT_EQ(two.frames.size(), one.frames.size());
    for (std::size_t i = 0; i < one.frames.size(); ++i) {
        const auto headerOf = [](const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                 bool withoutBitRate) {
            std::uint32_t bits = std::uint32_t(bytes[offset]) << 24 | bytes[offset + 1] << 16 |
                                 bytes[offset + 2] << 8 | bytes[offset + 3];
            // The bit rate and the joint-stereo choice follow the audio.
            return withoutBitRate ? bits & ~0xF030u : bits;
        };
        ASSERT_EQ(headerOf(segmented, two.frames[i].offset, bitRatesMayDiffer),
                  headerOf(single, one.frames[i].offset, bitRatesMayDiffer))
            << "frame " << i;
    }
}

struct SeamCase {
    std::string name;
    std::function<void(EncoderConfig&)> configure;
    bool bitRatesMayDiffer = false;
};

void PrintTo(const SeamCase& c, std::ostream* out) {
    *out << c.name;
}

class SeamsThroughTheLibrary : public testing::TestWithParam<SeamCase> {};

// 23 s through the four entry points: two seams at the library's own
// segment length.
TEST_P(SeamsThroughTheLibrary, MatchOneContextEncode) {
    EncoderConfig config = RecorderConfig();
    GetParam().configure(config);
    const std::vector<std::int16_t> samples = Programme(static_cast<std::size_t>(23 * Rate));
    const EncodedStream segmented = EncodeWithLibrary(config, samples);
    ASSERT_TRUE(segmented.allCallsSucceeded);
    const std::vector<std::uint8_t> single = EncodeOnOneContext(config, samples);
    ExpectSameFrameHeaders(segmented.bytes, single, GetParam().bitRatesMayDiffer);
    ExpectSameAudio(segmented.bytes, single);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, SeamsThroughTheLibrary,
    testing::Values(SeamCase{"Cbr128Stereo", [](EncoderConfig& c) { c.mode = EncoderModeStereo; }},
                    SeamCase{"Cbr192JointStereo",
                             [](EncoderConfig& c) {
                                 c.mode = EncoderModeJointStereo;
                                 c.bitRate = 192;
                             },
                             true},
                    SeamCase{"Cbr64Mono",
                             [](EncoderConfig& c) {
                                 c.mode = EncoderModeMono;
                                 c.bitRate = 64;
                             }},
                    SeamCase{"Cbr96ResampledTo32kHzOnOneContext",
                             [](EncoderConfig& c) {
                                 c.bitRate = 96;
                                 c.outputRate = 32000;
                             },
                             true},
                    SeamCase{"Vbr64To256",
                             [](EncoderConfig& c) {
                                 c.enableVbr = EncoderTrue;
                                 c.bitRate = 64;
                                 c.maxBitRate = 256;
                             },
                             true}),
    [](const testing::TestParamInfo<SeamCase>& info) { return info.param.name; });

// Short segments, so that the stream can end anywhere relative to a seam:
// inside the next segment's warm-up, on the frame that completes the
// previous segment's look-ahead, mid-segment, on a segment's first frame,
// within the first segment, or with no audio at all.
class StreamEnds : public testing::TestWithParam<std::size_t> {};

TEST_P(StreamEnds, GiveTheOneContextStream) {
    constexpr std::uint32_t SegmentFrames = 98;
    EncoderConfig config = RecorderConfig();
    config.mode = EncoderModeStereo;
    const std::vector<std::int16_t> samples = Programme(GetParam());
    const std::vector<std::uint8_t> segmented = EncodeInSegments(config, samples, SegmentFrames);
    const std::vector<std::uint8_t> single = EncodeOnOneContext(config, samples);
    ExpectSameFrameHeaders(segmented, single, false);
    if (!samples.empty())
        ExpectSameAudio(segmented, single);
}

// Many short segments: more are queued than the workers take at once, they
// may finish out of order, and the encoder holds new input back until old
// segments are done. The stream still comes out whole and in order.
TEST(ManySegments, GiveTheOneContextStream) {
    constexpr std::uint32_t SegmentFrames = 49;
    EncoderConfig config = RecorderConfig();
    config.mode = EncoderModeStereo;
    const std::vector<std::int16_t> samples = Programme((14 * SegmentFrames + 20) * 1152);
    const std::vector<std::uint8_t> segmented = EncodeInSegments(config, samples, SegmentFrames);
    const std::vector<std::uint8_t> single = EncodeOnOneContext(config, samples);
    ExpectSameFrameHeaders(segmented, single, false);
    ExpectSameAudio(segmented, single);
}

// What is hardest for an encoder, in sections of 1.3 s (so that sections
// and segments fall across each other): silence, a full-scale tone, a sweep
// over the whole band, white noise from -60 to -3 dBFS, and trains of
// full-scale clicks, left and right different.
std::vector<std::int16_t> HardProgramme(std::size_t stereoFrames) {
    constexpr std::size_t Section = 57330;
    constexpr double NoiseLevels[] = {-60, -40, -20, -3};
    std::vector<std::int16_t> samples(stereoFrames * 2);
    std::mt19937 random(28);
    std::uniform_real_distribution<double> white(-1, 1);
    double sweepPhase = 0;
    for (std::size_t i = 0; i < stereoFrames; ++i) {
        const std::size_t section = i / Section;
        const double t = static_cast<double>(i % Section) / Rate;
        double left = 0, right = 0;
        switch (section % 5) {
        case 0: // silence
            break;
        case 1: // a tone at -0.1 dBFS and one a fifth above at -6 dBFS
            left = 0.99 * std::sin(2 * std::numbers::pi * 997 * t);
            right = 0.5 * std::sin(2 * std::numbers::pi * 1495.5 * t);
            break;
        case 2: // 20 Hz to 20 kHz in one section, both channels
            sweepPhase += 2 * std::numbers::pi * (20 * std::pow(1000.0, t / 1.3)) / Rate;
            left = 0.7 * std::sin(sweepPhase);
            right = 0.7 * std::cos(sweepPhase);
            break;
        case 3: { // noise, its level by the section
            const double level = std::pow(10.0, NoiseLevels[(section / 5) % 4] / 20);
            left = level * white(random);
            right = level * white(random);
            break;
        }
        default: // clicks every 10 ms on the left, every 3 ms on the right
            left = i % 441 == 0 ? 1.0 : 0.0;
            right = i % 132 == 0 ? -1.0 : 0.0;
            break;
        }
        const auto toSample = [](double v) {
            return static_cast<std::int16_t>(std::clamp(std::lround(v * 32767), -32768L, 32767L));
        };
        samples[2 * i] = toSample(left);
        samples[2 * i + 1] = toSample(right);
    }
    return samples;
}

// The segments, and so the bytes, do not depend on how many workers encode
// them: with short segments many are under way at once and finish in any
// order, and the stream must still be the one byte for byte.
TEST(WorkerCounts, GiveTheSameBytes) {
    constexpr std::uint32_t SegmentFrames = 49;
    const std::vector<std::int16_t> samples = HardProgramme(static_cast<std::size_t>(27 * Rate));
    for (const bool vbr : {false, true}) {
        SCOPED_TRACE(vbr ? "VBR 32..320" : "CBR 128 joint stereo");
        EncoderConfig config = RecorderConfig();
        if (vbr) {
            config.enableVbr = EncoderTrue;
            config.bitRate = 32;
            config.maxBitRate = 320;
        }
        const std::vector<std::uint8_t> one = EncodeInSegments(config, samples, SegmentFrames, 1);
        ASSERT_TRUE(ReadMp3Frames(one).coversWholeStream);
        ASSERT_GT(one.size(), 27u * 32000 / 8);
        for (const std::uint32_t workers : {2u, 3u, 8u})
            EXPECT_TRUE(EncodeInSegments(config, samples, SegmentFrames, workers) == one)
                << workers << " workers";
    }
}

constexpr std::size_t F = 1152;
INSTANTIATE_TEST_SUITE_P(Lengths, StreamEnds,
                         testing::Values(2 * 98 * F + 3 * F + 500, (2 * 98 + 10) * F,
                                         (2 * 98 + 10) * F + 1, 3 * 98 * F + 40 * F + 17,
                                         3 * 98 * F, 3 * 98 * F + 1, 50 * F + 3, 0));

} // namespace
} // namespace tovrik::test
