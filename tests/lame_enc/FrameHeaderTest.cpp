// Tests of the frame headers the encoder library writes for each setting.

#include "lame_enc/EncoderApi.h"
#include "tests/lame_enc/EncodeWithLibrary.h"
#include "tests/lame_enc/Mp3FrameHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace tovrik::test {
namespace {

// Half a second of silence, then two seconds of two tones: the silence
// tempts VBR below its minimum, the tones above it.
std::vector<std::int16_t> SilenceThenTones() {
    // Zero amplitudes make the first 22050 frames silent; the whole input is 2.5 s, 110250 frames.
    std::vector<std::int16_t> samples = StereoSine({}, {}, 0.5);
    const std::vector<std::int16_t> tones = StereoSine({1000, 16384}, {1500, 8192}, 2);
    samples.insert(samples.end(), tones.begin(), tones.end());
    return samples;
}

// Defaults are what the recorder's record gives: 128 kbit/s only, joint stereo, every flag off and
// no reservoir, since that record sets noBitReservoir; each case overrides only what its configure
// changes.
struct HeaderCase {
    std::string name;
    std::function<void(EncoderConfig&)> configure;
    int minKbps = 128;
    int maxKbps = 128;
    bool bitRateVaries = false;
    int channelMode = EncoderModeJointStereo;
    bool copyright = false;
    bool original = false;
    bool privateBit = false;
    bool hasCrc = false;
    int emphasis = 0;
    bool reservoirUsed = false;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameHeaders : public testing::TestWithParam<HeaderCase> {};

// Encodes the silence-then-tones input with each case's record and reads back every frame header.
TEST_P(FrameHeaders, EveryFrameCarriesTheConfiguredFields) {
    const HeaderCase& c = GetParam();
    EncoderConfig config = RecorderConfig();
    c.configure(config);
    // The same input for every case, so the cases differ only in their record.
    const EncodedStream encoded = EncodeWithLibrary(config, SilenceThenTones());
    ASSERT_EQ(encoded.initResult, std::uint32_t{EncoderOk});
    const Mp3Frames read = ReadMp3Frames(encoded.bytes);
    ASSERT_TRUE(read.coversWholeStream) << "not MPEG-1 layer III frames end to end";

    // Distinct bit rates over all frames; the set's first and last are the lowest and highest.
    std::set<int> bitRates;
    bool reservoirUsed = false;
    for (const Mp3FrameHeader& frame : read.frames) {
        SCOPED_TRACE("frame at byte " + std::to_string(frame.offset));
        bitRates.insert(frame.bitRateKbps);
        // A nonzero main_data_begin means the frame's audio data starts in bytes of earlier
        // frames, which only the bit reservoir does.
        reservoirUsed = reservoirUsed || frame.mainDataBegin != 0;
        EXPECT_EQ(frame.sampleRate, 44100);
        EXPECT_EQ(frame.channelMode, c.channelMode);
        EXPECT_EQ(frame.copyright, c.copyright);
        EXPECT_EQ(frame.original, c.original);
        EXPECT_EQ(frame.privateBit, c.privateBit);
        EXPECT_EQ(frame.hasCrc, c.hasCrc);
        EXPECT_EQ(frame.emphasis, c.emphasis);
    }
    EXPECT_GE(*bitRates.begin(), c.minKbps);
    EXPECT_LE(*bitRates.rbegin(), c.maxKbps);
    // A CBR case must show exactly one rate, a VBR case more than one.
    EXPECT_EQ(bitRates.size() > 1, c.bitRateVaries);
    EXPECT_EQ(reservoirUsed, c.reservoirUsed);
}

// The names become test names, so they must be letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Configurations, FrameHeaders,
    testing::Values(
        HeaderCase{.name = "Cbr128Stereo",
                   .configure = [](EncoderConfig& config) { config.mode = EncoderModeStereo; },
                   .channelMode = EncoderModeStereo},
        HeaderCase{.name = "Vbr64To256",
                   .configure =
                       [](EncoderConfig& config) {
                           config.enableVbr = EncoderTrue;
                           // The silence and the tones push frames toward both ends, so the rate
                           // must vary within 64 to 256.
                           config.bitRate = 64;
                           config.maxBitRate = 256;
                       },
                   .minKbps = 64,
                   .maxKbps = 256,
                   .bitRateVaries = true},
        // The maximum governs a minimum above it: every frame at the maximum.
        HeaderCase{.name = "VbrMinimum256AboveMaximum128",
                   .configure =
                       [](EncoderConfig& config) {
                           config.enableVbr = EncoderTrue;
                           // 256 is above 128: the maximum wins, so every frame is 128 and the
                           // rate never varies.
                           config.bitRate = 256;
                           config.maxBitRate = 128;
                       },
                   .minKbps = 128,
                   .maxKbps = 128},
        HeaderCase{.name = "CopyrightOriginalPrivateSet",
                   .configure =
                       [](EncoderConfig& config) {
                           // Each header flag set in the record must show in every frame.
                           config.copyright = EncoderTrue;
                           config.original = EncoderTrue;
                           config.privateBit = EncoderTrue;
                       },
                   .copyright = true,
                   .original = true,
                   .privateBit = true},
        HeaderCase{.name = "Mono",
                   .configure = [](EncoderConfig& config) { config.mode = EncoderModeMono; },
                   .channelMode = EncoderModeMono},
        HeaderCase{.name = "DualChannel",
                   .configure = [](EncoderConfig& config) { config.mode = EncoderModeDualChannel; },
                   .channelMode = EncoderModeDualChannel},
        HeaderCase{.name = "CrcAndEmphasis",
                   .configure =
                       [](EncoderConfig& config) {
                           // CRC adds a checksum after every header; emphasis 1 must appear as is.
                           config.crc = EncoderTrue;
                           config.emphasis = 1;
                       },
                   .hasCrc = true,
                   .emphasis = 1},
        HeaderCase{.name = "BitReservoirAllowed",
                   .configure = [](EncoderConfig& config) { config.noBitReservoir = EncoderFalse; },
                   .reservoirUsed = true}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// With the field off there is no tag frame, with it on exactly one more
// frame, in front of the audio (its contents: InfoTagTest).
TEST(VbrHeaderField, OffGivesOnlyAudioFramesOnAddsOneTagFrameInFront) {
    const std::vector<std::int16_t> samples = SilenceThenTones();
    // 110250 frames in, so (110250 + 2303) / 1152 = 97 audio frames without the tag.
    const std::size_t inputFrames = samples.size() / 2;
    EncoderConfig config = RecorderConfig();
    config.writeVbrHeader = EncoderFalse;
    const Mp3Frames withoutTag = ReadMp3Frames(EncodeWithLibrary(config, samples).bytes);
    // Same record and input with only the tag field flipped, so any extra frame is the tag.
    config.writeVbrHeader = EncoderTrue;
    const Mp3Frames withTag = ReadMp3Frames(EncodeWithLibrary(config, samples).bytes);

    // Audio frames: input plus LAME's 576 delay and at least 576 of padding,
    // rounded up to whole 1152-sample frames.
    EXPECT_EQ(withoutTag.frames.size(), (inputFrames + 1152 + 1151) / 1152);
    EXPECT_EQ(withTag.frames.size(), withoutTag.frames.size() + 1);
}

// Quality 9 takes LAME's cheapest algorithms and so gives other bytes than
// its default; the low byte alone must leave the default in place.
TEST(QualityWord, CountsOnlyWhenTheHighByteIsTheComplementOfTheLowByte) {
    const std::vector<std::int16_t> samples = SilenceThenTones();
    const auto encodeWith = [&](std::uint16_t quality) {
        EncoderConfig config = RecorderConfig();
        config.quality = quality;
        return EncodeWithLibrary(config, samples).bytes;
    };
    // High byte 0x00 is not the complement of 0x00, so the word is ignored and LAME's default
    // quality stays.
    const std::vector<std::uint8_t> lameDefault = encodeWith(0x0000);
    // 0xF6 is the complement of 0x09, so quality 9 is used and the bytes differ.
    EXPECT_NE(encodeWith(0xF609), lameDefault);
    // 0x00 is not the complement of 0x09, so the 9 is ignored.
    EXPECT_EQ(encodeWith(0x0009), lameDefault);
}

} // namespace
} // namespace tovrik::test
