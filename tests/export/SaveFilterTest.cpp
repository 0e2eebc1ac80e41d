// Tests of the save dialogs' file-type filter.

#include "recorder/export/SaveFilter.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrik {
namespace {

// Each case starts from a default SaveFormatSettings and applies only its change, so the expected
// text also shows the defaults: 44100Hz, 16bit, stereo, 128 kbps, and an mp3 filter when only MP3
// fields are changed, as in "mp3 joint stereo".
TEST(SaveFilterOf, DescribesTheChosenFormatWithItsPatternAndExtension) {
    const struct {
        const char* name;
        std::function<void(SaveFormatSettings&)> change;
        SaveFilter expected;
    } cases[] = {
        {"wav",
         [](auto& f) {
             f.Wav = true;
             f.MP3 = false;
         },
         {"44100Hz 16bit stereo (*.wav)|*.WAV", "wav"}},
        {"wav mono 8 bit with vbr on",
         [](auto& f) {
             f.Wav = true;
             f.MP3 = false;
             f.SamplePerSecond = 22050;
             f.BitPerSample = 8;
             f.Channels = 1;
             // VBR is set here yet the text shows no VBR part, so VBR only alters the mp3
             // description.
             f.VBR = true;
         },
         {"22050Hz 8bit mono (*.wav)|*.WAV", "wav"}},
        {"mp3 joint stereo",
         [](auto& f) { f.Mode = 1; },
         {"128 kbps joint stereo (*.mp3)|*.MP3", "mp3"}},
        {"mp3 mono 320",
         [](auto& f) {
             f.Mode = 3;
             f.BitRate = 320;
         },
         {"320 kbps mono (*.mp3)|*.MP3", "mp3"}},
        {"mp3 vbr", [](auto& f) { f.VBR = true; }, {"VBR 32-320 kbps stereo (*.mp3)|*.MP3", "mp3"}},
        {"mode 2 has no mode text", [](auto& f) { f.Mode = 2; }, {"128 kbps (*.mp3)|*.MP3", "mp3"}},
        {"neither flag is mp3",
         [](auto& f) {
             // With both flags false the filter is still mp3. With both true, as in the next case,
             // it is also mp3. WAV is chosen only by Wav true and MP3 false.
             f.Wav = false;
             f.MP3 = false;
         },
         {"128 kbps stereo (*.mp3)|*.MP3", "mp3"}},
        {"both flags is mp3",
         [](auto& f) {
             f.Wav = true;
             f.MP3 = true;
             f.Mode = 1;
         },
         {"128 kbps joint stereo (*.mp3)|*.MP3", "mp3"}},
        {"flac wins over wav",
         [](auto& f) {
             // Flac is set together with Wav and the result is FLAC, so Flac takes precedence. The
             // text takes its rate, bits and channels from the Flac fields, not from
             // SamplePerSecond and the others.
             f.Flac = true;
             f.Wav = true;
             f.FlacSamplePerSecond = 11025;
             f.FlacBitPerSample = 8;
             f.FlacChannels = 1;
         },
         {"FLAC 11025Hz 8bit mono (*.flac)|*.FLAC", "flac"}},
        {"opus",
         [](auto& f) {
             f.Opus = true;
             f.OpusBitRate = 64;
         },
         {"Opus 64 kbps stereo (*.opus)|*.OPUS", "opus"}},
        {"vorbis",
         [](auto& f) {
             f.Vorbis = true;
             // A quality of -1 is written as "q-1", with no space or sign handling.
             f.VorbisQuality = -1;
             f.VorbisChannels = 1;
         },
         {"Vorbis q-1 mono (*.ogg)|*.OGG", "ogg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveFormatSettings format;
        c.change(format);
        EXPECT_EQ(SaveFilterOf(format), c.expected);
        // SavesAsWav must agree with the filter's extension in every case, so it follows the same
        // choice of format as SaveFilterOf.
        EXPECT_EQ(SavesAsWav(format), c.expected.DefaultExtension == "wav");
    }
}

} // namespace
} // namespace tovrik
