// Tests of the FLAC, Ogg Opus and Ogg Vorbis writers, checked by the codecs'
// own command-line decoders: FLAC against the WAV writer's output, the Ogg
// formats against the reference encoders at the same setting.
#include "recorder/core/FileStream.h"
#include "recorder/export/OpusSave.h"
#include "recorder/export/SndfileSave.h"
#include "recorder/export/WavSave.h"
#include "tests/export/RecordedProgress.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
// Opus goes to OpusSave, while FLAC and Vorbis go to SndfileSave with the matching kind.
enum class Codec { Flac, Opus, Vorbis };
using Bytes = std::vector<std::uint8_t>;

// A missing or unreadable file gives an empty vector.
Bytes ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Runs a decoder or encoder; the test fails when it does not end well.
void RunTool(const std::string& command) {
    // The tool's output is discarded. Only a nonzero status from std::system fails the test, and
    // the command is printed with the failure.
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// The 16-bit samples of a PCM WAV file (its "data" chunk), interleaved.
std::vector<std::int16_t> WavSamples(const fs::path& path) {
    const Bytes bytes = ReadWholeFile(path);
    // RIFF chunks begin after the 12-byte header ("RIFF", size, "WAVE"). Each chunk has a 4-byte
    // id and a little-endian 32-bit size, and an odd size is padded by one byte, hence size & 1.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) |
                                   (std::uint32_t{bytes[at + 7]} << 24);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The data size is clamped to the bytes present, and an odd byte count drops its last
            // byte: 1001 bytes give 500 samples.
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            std::vector<std::int16_t> samples(count);
            std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in " << path;
    return {};
}

// Blocks of a noise-like signal whose frames, channels and bytes all differ.
Bytes NoiseBlocks(std::uint32_t blocks, std::uint32_t seed) {
    Bytes bytes(std::size_t{blocks} * BlockBytes);
    // A linear congruential generator. The seed is mixed in so that different seeds give different
    // bytes. Each byte takes the top 8 bits of the state, because the low bits of such a generator
    // repeat with short periods.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Blocks of music-like sound: three tones and a little noise, the right
// channel other than the left unless `sameChannels`.
Bytes ToneBlocks(std::uint32_t blocks, bool sameChannels) {
    // There are two samples per frame, interleaved left then right.
    std::vector<std::int16_t> samples(std::size_t{blocks} * FramesPerBlock * 2);
    std::uint32_t state = 7;
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        const double t = static_cast<double>(f) / CaptureRate;
        state = state * 1664525u + 1013904223u;
        // The noise comes from the top 16 bits and spans about −300..+300. Left peaks at most 6000
        // + 3000 + 300 = 9300 and right at 5000 + 2000 + 300 = 7300, so lround always fits an
        // int16. Both channels share the same noise.
        const double noise = (static_cast<double>(state >> 16) / 65536.0 - 0.5) * 600.0;
        const double left = 6000.0 * std::sin(2 * std::numbers::pi * 440.0 * t) +
                            3000.0 * std::sin(2 * std::numbers::pi * 1234.0 * t) + noise;
        const double right = sameChannels
                                 ? left
                                 : 5000.0 * std::sin(2 * std::numbers::pi * 660.0 * t) +
                                       2000.0 * std::sin(2 * std::numbers::pi * 4321.0 * t) + noise;
        samples[2 * f] = static_cast<std::int16_t>(std::lround(left));
        samples[2 * f + 1] = static_cast<std::int16_t>(std::lround(right));
    }
    Bytes bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

class CodecSaveTest : public testing::Test {
protected:
    // A save of `first` then `second` as two runs from two source files.
    SaveJob TwoRunJob(const Bytes& first, const Bytes& second, const fs::path& output) {
        // Each run's file is written, then opened. emplace replaces the streams of any earlier
        // call, so a job must be saved before the next TwoRunJob is made.
        WriteWholeFile(folder / "Tovrik.raw", first.data(), first.size());
        WriteWholeFile(folder / "Edit.raw", second.data(), second.size());
        capture.emplace((folder / "Tovrik.raw").string(), FileStream::Mode::Read);
        edit.emplace((folder / "Edit.raw").string(), FileStream::Mode::Read);
        // Only whole Blocks are counted, and an empty second run gives 0 Blocks. The second run
        // starts at document Block firstBlocks + 1.
        const auto firstBlocks = static_cast<std::uint32_t>(first.size() / BlockBytes);
        const auto secondBlocks = static_cast<std::uint32_t>(second.size() / BlockBytes);
        return {1,
                firstBlocks + secondBlocks,
                {{&*capture, "Tovrik.raw", 1, firstBlocks, 0},
                 {&*edit, "Edit.raw", firstBlocks + 1, secondBlocks, 0}},
                output.string()};
    }

    SaveMessage Save(Codec codec, const SaveJob& job, SaveProgress& to) {
        // Each call of the clock returns a time one MessageInterval after the previous call, so
        // every check sees that much time pass.
        const MessageClock clock = [this] { return now += MessageInterval; };
        switch (codec) {
        case Codec::Flac:
            return SndfileSave(SndfileKind::Flac, format, to, clock).WriteFile(job);
        case Codec::Vorbis:
            return SndfileSave(SndfileKind::Vorbis, format, to, clock).WriteFile(job);
        // Opus breaks out of the switch to the OpusSave call below.
        case Codec::Opus:
            break;
        }
        return OpusSave(format, to, clock).WriteFile(job);
    }
    SaveMessage Save(Codec codec, const SaveJob& job) { return Save(codec, job, progress); }

    test::TempDir folder;
    SaveFormatSettings format;
    test::RecordedProgress progress;
    std::chrono::steady_clock::time_point now;
    std::optional<FileStream> capture;
    std::optional<FileStream> edit;
};

struct FlacRow {
    std::uint32_t Rate;
    std::uint16_t Channels;
    std::uint16_t Bits;
};

class FlacConversionTest : public CodecSaveTest, public testing::WithParamInterface<FlacRow> {};

// Odd counts of Blocks in both runs, so that 11025 Hz meets both of its
// frame counts per Block; the decoded FLAC is the WAV writer's data, byte
// for byte and to the sample in length.
TEST_P(FlacConversionTest, DecodesToTheWavWritersSamples) {
    // The same noise goes through both writers at the same rate, channel count and bit depth. The
    // FLAC writer's conversion must therefore produce exactly the WAV writer's samples.
    const FlacRow row = GetParam();
    const Bytes first = NoiseBlocks(7, 1);
    const Bytes second = NoiseBlocks(6, 2);
    format.FlacSamplePerSecond = row.Rate;
    format.FlacChannels = row.Channels;
    format.FlacBitPerSample = row.Bits;
    SaveFormatSettings wavFormat;
    wavFormat.SamplePerSecond = row.Rate;
    wavFormat.Channels = row.Channels;
    wavFormat.BitPerSample = row.Bits;

    // The FLAC job is saved before the WAV job's TwoRunJob reopens the streams it points into.
    ASSERT_EQ(Save(Codec::Flac, TwoRunJob(first, second, folder / "take.flac")), std::nullopt);
    ASSERT_EQ(
        WavSave(wavFormat, progress).WriteWavFile(TwoRunJob(first, second, folder / "take.wav")),
        std::nullopt);

    // The decoder writes raw samples with an explicit sign, because 8-bit WAV data is unsigned and
    // 16-bit data is signed. This lets its bytes match the WAV data directly.
    RunTool("flac -d -f --force-raw-format --endian=little --sign=" +
            std::string(row.Bits == 8 ? "unsigned" : "signed") + " -o " +
            (folder / "decoded.raw").string() + " " + (folder / "take.flac").string());
    const Bytes wav = ReadWholeFile(folder / "take.wav");
    const Bytes decoded = ReadWholeFile(folder / "decoded.raw");
    ASSERT_GT(wav.size(), WavHeaderBytes);
    // The decoded bytes must equal everything after the WAV header, in both length and content.
    EXPECT_EQ(decoded.size(), wav.size() - WavHeaderBytes);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), wav.begin() + WavHeaderBytes, wav.end()))
        << "the decoded samples differ from the WAV writer's";
}

// Three rates × two channel counts × two bit depths give twelve rows, named like 11025Hz8bitMono.
INSTANTIATE_TEST_SUITE_P(EveryConversion, FlacConversionTest,
                         testing::Values(FlacRow{44100, 2, 16}, FlacRow{44100, 1, 16},
                                         FlacRow{44100, 2, 8}, FlacRow{44100, 1, 8},
                                         FlacRow{22050, 2, 16}, FlacRow{22050, 1, 16},
                                         FlacRow{22050, 2, 8}, FlacRow{22050, 1, 8},
                                         FlacRow{11025, 2, 16}, FlacRow{11025, 1, 16},
                                         FlacRow{11025, 2, 8}, FlacRow{11025, 1, 8}),
                         [](const auto& info) {
                             return std::to_string(info.param.Rate) + "Hz" +
                                    std::to_string(info.param.Bits) + "bit" +
                                    (info.param.Channels == 1 ? "Mono" : "Stereo");
                         });

TEST_F(CodecSaveTest, FlacLevel_IsTheEncodersCompressionLevel) {
    // A tone compresses the more the harder the encoder works.
    const Bytes tone = ToneBlocks(20, false);
    format.FlacLevel = 0;
    ASSERT_EQ(Save(Codec::Flac, TwoRunJob(tone, {}, folder / "fast.flac")), std::nullopt);
    format.FlacLevel = 8;
    ASSERT_EQ(Save(Codec::Flac, TwoRunJob(tone, {}, folder / "best.flac")), std::nullopt);
    // Level 8 must come out more than 10% smaller: best × 10 < fast × 9.
    EXPECT_LT(fs::file_size(folder / "best.flac") * 10, fs::file_size(folder / "fast.flac") * 9);
}

// Signal to noise ratio of `decoded` against `source` (both interleaved
// with the same channels), in dB, over the shorter of the two.
double SnrDb(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded) {
    const std::size_t count = std::min(source.size(), decoded.size());
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        signal += static_cast<double>(source[k]) * source[k];
        const double error = static_cast<double>(decoded[k]) - source[k];
        noise += error * error;
    }
    // The noise is floored at 1, so an exact decode stays finite: a signal energy of 1e6 with no
    // error gives 60 dB.
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

struct OggCase {
    Codec Kind;
    int Setting; // Opus bit rate in kbit/s, Vorbis quality
    std::uint16_t Channels;
    const char* Name;
};

class OggQualityTest : public CodecSaveTest, public testing::WithParamInterface<OggCase> {};

// Three seconds of tones: our file and the reference encoder's at the same
// setting, both decoded to 44100 Hz, are as close to the source within
// 1 dB, and last as long within 20 ms.
TEST_P(OggQualityTest, SoundsAsTheReferenceEncoderAndLastsAsLong) {
    const OggCase c = GetParam();
    const bool mono = c.Channels == 1;
    // Mono uses equal channels, so keeping either one matches the source. Our writer and the
    // reference encoder then start from the same sound.
    const Bytes tone = ToneBlocks(30, mono);
    const bool opus = c.Kind == Codec::Opus;
    // c.Setting fills the fields of both codecs: a bit rate for Opus and a quality for Vorbis.
    format.OpusBitRate = c.Setting;
    format.OpusChannels = c.Channels;
    format.VorbisQuality = c.Setting;
    format.VorbisChannels = c.Channels;
    const fs::path ours = folder / (opus ? "ours.opus" : "ours.ogg");
    // Our file is built from two runs of 10 and 20 Blocks, so the join between runs is encoded
    // too. The reference encoder gets the same 30 Blocks as one WAV.
    ASSERT_EQ(Save(c.Kind, TwoRunJob(Bytes(tone.begin(), tone.begin() + 10 * BlockBytes),
                                     Bytes(tone.begin() + 10 * BlockBytes, tone.end()), ours)),
              std::nullopt);

    // The source as the reference encoder reads it; mono keeps one of the
    // equal channels.
    SaveFormatSettings wavFormat;
    wavFormat.Channels = c.Channels;
    // Only Channels is set here. sourceSeconds below counts this file's frames at CaptureRate.
    ASSERT_EQ(WavSave(wavFormat, progress).WriteWavFile(TwoRunJob(tone, {}, folder / "source.wav")),
              std::nullopt);
    const std::vector<std::int16_t> source = WavSamples(folder / "source.wav");
    const fs::path reference = folder / (opus ? "reference.opus" : "reference.ogg");
    const std::string setting = std::to_string(c.Setting);
    if (opus)
        RunTool("opusenc --quiet --bitrate " + setting + " " + (folder / "source.wav").string() +
                " " + reference.string());
    else
        RunTool("oggenc -Q -q " + setting + " -o " + reference.string() + " " +
                (folder / "source.wav").string());

    const auto decode = [&](const fs::path& file, const fs::path& wav) {
        // opusdec decodes at 48000 Hz unless told otherwise, so the rate is forced to 44100 to
        // compare sample by sample with the source.
        if (opus)
            RunTool("opusdec --quiet --rate 44100 " + file.string() + " " + wav.string());
        else
            RunTool("oggdec -Q -o " + wav.string() + " " + file.string());
        return WavSamples(wav);
    };
    const std::vector<std::int16_t> ourSamples = decode(ours, folder / "ours.wav");
    const std::vector<std::int16_t> referenceSamples = decode(reference, folder / "reference.wav");

    const double ourSnr = SnrDb(source, ourSamples);
    const double referenceSnr = SnrDb(source, referenceSamples);
    // Our file may be at most 1 dB worse than the reference; any better result passes.
    EXPECT_GE(ourSnr, referenceSnr - 1.0) << "reference " << referenceSnr << " dB";
    const double sourceSeconds = static_cast<double>(source.size()) / c.Channels / CaptureRate;
    const double ourSeconds = static_cast<double>(ourSamples.size()) / c.Channels / CaptureRate;
    // 20 ms at 44100 Hz is 882 frames.
    EXPECT_NEAR(ourSeconds, sourceSeconds, 0.020);
}

INSTANTIATE_TEST_SUITE_P(Settings, OggQualityTest,
                         testing::Values(OggCase{Codec::Opus, 128, 2, "Opus128Stereo"},
                                         OggCase{Codec::Opus, 32, 1, "Opus32Mono"},
                                         OggCase{Codec::Opus, 256, 2, "Opus256Stereo"},
                                         OggCase{Codec::Vorbis, 5, 2, "Vorbis5Stereo"},
                                         OggCase{Codec::Vorbis, 0, 1, "Vorbis0Mono"},
                                         OggCase{Codec::Vorbis, 10, 2, "Vorbis10Stereo"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The tags as ffprobe reads them from the file's container and stream.
std::string TagsOf(const fs::path& file) {
    // ffprobe prints each tag as a TAG:key=value line, from both the container and stream levels.
    const std::string command =
        "ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 " + file.string();
    std::string text;
    // If popen fails, the text stays empty and the tag checks below fail.
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        // A nonzero status from ffprobe fails the test.
        EXPECT_EQ(::pclose(out), 0) << command;
    }
    return text;
}

TEST_F(CodecSaveTest, EveryFormat_IsTaggedWithTitleEncoderAndRecordingDate) {
    // The title is in non-ASCII text, so multibyte UTF-8 must pass through each writer unchanged.
    const SaveTags tags{"早晨的录音", "TovrikRecorder 9.8.7", "2026-12-17"};
    for (const auto& [codec, name] :
         {std::pair{Codec::Flac, "take.flac"}, std::pair{Codec::Opus, "take.opus"},
          std::pair{Codec::Vorbis, "take.ogg"}}) {
        SCOPED_TRACE(name);
        SaveJob job = TwoRunJob(ToneBlocks(3, false), {}, folder / name);
        job.Tags = tags;
        ASSERT_EQ(Save(codec, job), std::nullopt);
        const std::string found = TagsOf(folder / name);
        // The key's case is left open. The encoder text is matched anywhere in the output, under
        // whatever key it appears.
        EXPECT_THAT(found, testing::ContainsRegex("TAG:(title|TITLE)=早晨的录音"));
        EXPECT_THAT(found, testing::ContainsRegex("TAG:(date|DATE)=2026-12-17"));
        EXPECT_THAT(found, testing::HasSubstr("TovrikRecorder 9.8.7"));
    }
}

TEST_F(CodecSaveTest, CancelAfterThreeBlocks_LeavesNoFile) {
    for (const Codec codec : {Codec::Flac, Codec::Opus, Codec::Vorbis}) {
        test::RecordedProgress cancelling;
        // RecordedProgress cancels at its third report. The save then returns no message, and the
        // output path must not exist.
        cancelling.CancelAtReport = 3;
        // One path without an extension serves all three codecs. Each iteration has its own
        // progress, so its report count starts fresh.
        const fs::path output = folder / "take";
        EXPECT_EQ(Save(codec, TwoRunJob(NoiseBlocks(5, 3), NoiseBlocks(5, 4), output), cancelling),
                  std::nullopt);
        EXPECT_EQ(cancelling.ReportCount(), 3);
        EXPECT_FALSE(fs::exists(output));
    }
}

} // namespace
} // namespace tovrik
