// Tests of encoding through the encoder library and decoding back.

#include "lame_enc/EncoderApi.h"
#include "tests/lame_enc/EncodeWithLibrary.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tovrik::test {
namespace {

constexpr std::size_t FrameSamples = 1152;
constexpr double Seconds = 3;
constexpr std::size_t InputFrames = static_cast<std::size_t>(Seconds * 44100);

// One channel of the decoded stream, without the first and last two MPEG
// frames where the encoder's delay and padding put silence and ramps.
std::vector<double> SteadyPart(const DecodedMp3& decoded, int channel) {
    std::vector<double> values;
    const std::size_t margin = 2 * FrameSamples;
    for (std::size_t frame = margin; frame + margin < decoded.frames(); ++frame)
        values.push_back(decoded.samples[frame * decoded.channels + channel]);
    return values;
}

double RisingZeroCrossingsPerSecond(const std::vector<double>& values) {
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i - 1] < 0 && values[i] >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    return crossings < 2 ? 0 : double(crossings - 1) * 44100 / double(last - first);
}

double Rms(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values)
        sum += value * value;
    return values.empty() ? 0 : std::sqrt(sum / double(values.size()));
}

struct RoundTripCase {
    std::string name;
    std::function<void(EncoderConfig&)> configure;
    SineChannel left, right;
    int decodedChannels;
    std::vector<SineChannel> expected; // per decoded channel
};

// Left and right differ in frequency and level, so a lost, swapped or
// mixed channel shows; mono gets the same tone on both sides, so its
// downmix must keep the level.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.name;
}

const SineChannel Tone1k{1000, 16384};
const SineChannel Tone1500{1500, 8192};

class EncoderRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// LAME puts 576 samples of delay in front and pads the end with at least
// 576 samples for its transform overlap, up to a whole 1152-sample frame;
// without a tag frame the decoder gives every frame whole. So the decoded
// length is a whole number of frames from input + 1152 to input + 2303.
TEST_P(EncoderRoundTrip, DecodesToTheSameTonesAtTheSameLevelAndLength) {
    const RoundTripCase& c = GetParam();
    EncoderConfig config = RecorderConfig();
    c.configure(config);
    const EncodedStream encoded = EncodeWithLibrary(config, StereoSine(c.left, c.right, Seconds));
    ASSERT_EQ(encoded.initResult, std::uint32_t{EncoderOk});
    EXPECT_TRUE(encoded.allCallsSucceeded);

    TempDir dir;
    WriteBytes(dir / "tone.mp3", encoded.bytes);
    const DecodedMp3 decoded = DecodeMp3File((dir / "tone.mp3").string());
    ASSERT_EQ(decoded.channels, c.decodedChannels);
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_EQ(decoded.frames() % FrameSamples, 0u);
    EXPECT_GE(decoded.frames(), InputFrames + FrameSamples);
    EXPECT_LT(decoded.frames(), InputFrames + 2 * FrameSamples);

    for (int channel = 0; channel < c.decodedChannels; ++channel) {
        const std::vector<double> steady = SteadyPart(decoded, channel);
        const SineChannel& tone = c.expected[channel];
        EXPECT_NEAR(RisingZeroCrossingsPerSecond(steady), tone.frequency, tone.frequency * 0.002)
            << "channel " << channel;
        // LAME gives a pure tone back up to about 0.45 dB low at 128 kbit/s;
        // 7% (0.6 dB) still tells a lost, doubled or halved level.
        const double expectedRms = tone.amplitude / std::sqrt(2.0);
        EXPECT_NEAR(Rms(steady), expectedRms, expectedRms * 0.07) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EncoderRoundTrip,
    testing::Values(RoundTripCase{"Cbr128Stereo",
                                  [](EncoderConfig& config) { config.mode = EncoderModeStereo; },
                                  Tone1k,
                                  Tone1500,
                                  2,
                                  {Tone1k, Tone1500}},
                    RoundTripCase{"Vbr32To320Quality2",
                                  [](EncoderConfig& config) {
                                      config.enableVbr = EncoderTrue;
                                      config.bitRate = 32;
                                      config.maxBitRate = 320;
                                      config.vbrQuality = 2;
                                  },
                                  Tone1k,
                                  Tone1500,
                                  2,
                                  {Tone1k, Tone1500}},
                    RoundTripCase{"VbrMinimum320AboveMaximum128",
                                  [](EncoderConfig& config) {
                                      config.enableVbr = EncoderTrue;
                                      config.bitRate = 320;
                                      config.maxBitRate = 128;
                                  },
                                  Tone1k,
                                  Tone1500,
                                  2,
                                  {Tone1k, Tone1500}},
                    RoundTripCase{"Mono",
                                  [](EncoderConfig& config) { config.mode = EncoderModeMono; },
                                  Tone1k,
                                  Tone1k,
                                  1,
                                  {Tone1k}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

} // namespace
} // namespace tovrik::test
