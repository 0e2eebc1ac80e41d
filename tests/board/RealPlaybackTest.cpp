// The real MP3 player: decoding with libmpg123 and playing through PortAudio
// on ALSA's null device, with files the tests encode themselves.
#include "board/Mcidevice.h"
#include "board/PortAudioMediaPlayer.h"
#include "board/SampleRing.h"
#include "board/SoundRenderer.h"
#include "board/StreamingSound.h"

#include "tests/board/TestMp3.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

namespace tovrik::test {
namespace {

using namespace std::chrono_literals;

// Counts the periods of the first channel: each rise from below -4096 to zero
// or above, so that the coding noise around silence does not count.
int CountPeriods(const std::vector<std::int16_t>& samples, int channels) {
    int periods = 0;
    bool low = false;
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(channels)) {
        const std::int16_t sample = samples[at];
        if (sample < -4096)
            low = true;
        else if (low && sample >= 0) {
            low = false;
            ++periods;
        }
    }
    return periods;
}

struct ToneFormat {
    int channels;
    int rate;
};

void PrintTo(const ToneFormat& format, std::ostream* out) {
    *out << format.channels << " channels at " << format.rate << " Hz";
}

class DecodeMp3Test : public testing::TestWithParam<ToneFormat> {
protected:
    TempDir folder;
};

TEST_P(DecodeMp3Test, EncodedTone_DecodesPieceByPieceAtItsRateAndChannels) {
    const auto path = folder / "打雷.mp3";
    MakeMp3(path, GetParam().channels, GetParam().rate, 1.0);
    const auto decoder = Mp3Decoder::Open(path.string());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->rate(), GetParam().rate);
    EXPECT_EQ(decoder->channels(), GetParam().channels);
    const auto samples = ReadToEnd(*decoder);
    // The encoder may leave up to two frames of its delay and padding.
    EXPECT_EQ(samples.size() % static_cast<std::size_t>(GetParam().channels), 0U);
    EXPECT_NEAR(static_cast<double>(samples.size() / GetParam().channels), GetParam().rate, 2304.0);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_NEAR(*high, 16384, 1500);
    EXPECT_NEAR(*low, -16384, 1500);
    EXPECT_NEAR(CountPeriods(samples, GetParam().channels), 440, 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeMp3Test,
                         testing::Values(ToneFormat{2, 44100}, ToneFormat{1, 22050}),
                         [](const auto& info) {
                             return (info.param.channels == 2 ? "Stereo" : "Mono") +
                                    std::to_string(info.param.rate);
                         });

// A tone file of the given type made by sox (Opus by opusenc from sox's
// WAV), and the rate its decoder gives: Opus decodes at the Opus rate
// nearest above the rate it was made from.
struct SoundFile {
    const char* extension;
    ToneFormat tone;
    long decodedRate;
};

void PrintTo(const SoundFile& file, std::ostream* out) {
    *out << file.extension << ", " << file.tone.channels << " channels at " << file.tone.rate
         << " Hz";
}

void MakeTone(const std::filesystem::path& path, const SoundFile& file) {
    std::filesystem::create_directories(path.parent_path());
    const bool opus = std::string(file.extension) == ".opus";
    const std::string made = opus ? path.string() + ".wav" : path.string();
    std::string command = "sox -n -r " + std::to_string(file.tone.rate) + " -c " +
                          std::to_string(file.tone.channels) + " -b 16 '" + made +
                          "' synth 1 sine 440 vol 0.5";
    if (opus)
        command += " && opusenc --quiet '" + made + "' '" + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class DecodeSoundFileTest : public testing::TestWithParam<SoundFile> {
protected:
    TempDir folder;
};

// The sound plays at its own rate and channels: one second of the 440 Hz
// tone is a second of samples at the rate the stream is opened at, with 440
// periods in it.
TEST_P(DecodeSoundFileTest, Tone_StreamsAtItsOwnRateChannelsAndPitch) {
    const SoundFile file = GetParam();
    const auto path = folder / (std::string("打雷") + file.extension);
    MakeTone(path, file);
    const auto sound = StreamingSound::Open(path.string());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->rate(), file.decodedRate);
    EXPECT_EQ(sound->channels(), file.tone.channels);

    const auto decoder = OpenSoundDecoder(path.string());
    ASSERT_NE(decoder, nullptr);
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> piece(10000);
    for (bool ended = false; !ended;) {
        const auto read = decoder->read(piece);
        samples.insert(samples.end(), piece.begin(),
                       piece.begin() + static_cast<std::ptrdiff_t>(read.Samples));
        ended = read.Ended;
    }
    const double seconds = static_cast<double>(samples.size()) / file.tone.channels /
                           static_cast<double>(file.decodedRate);
    EXPECT_NEAR(seconds, 1.0, 0.03);
    EXPECT_NEAR(CountPeriods(samples, file.tone.channels), 440, 3);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_NEAR(*high, 16384, 1500);
    EXPECT_NEAR(*low, -16384, 1500);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeSoundFileTest,
    testing::Values(SoundFile{".flac", {1, 22050}, 22050}, SoundFile{".flac", {2, 48000}, 48000},
                    SoundFile{".ogg", {1, 22050}, 22050}, SoundFile{".ogg", {2, 48000}, 48000},
                    SoundFile{".opus", {1, 22050}, 24000}, SoundFile{".opus", {2, 48000}, 48000},
                    SoundFile{".wav", {1, 22050}, 22050}, SoundFile{".wav", {2, 48000}, 48000}),
    [](const auto& info) {
        return std::string(info.param.extension + 1) +
               (info.param.tone.channels == 2 ? "Stereo" : "Mono") +
               std::to_string(info.param.tone.rate);
    });

// Opens path on another thread and reports whether that ended within a few
// seconds. An open that waits on a FIFO for a writer is released by opening
// the FIFO's writing end once, so that a failing test ends instead of hanging.
bool OpenReturnsAtOnce(const std::filesystem::path& path, const std::function<void()>& open) {
    std::promise<void> opened;
    auto done = opened.get_future();
    std::thread opener([&] {
        open();
        opened.set_value();
    });
    const bool atOnce = done.wait_for(5s) == std::future_status::ready;
    if (!atOnce)
        std::ofstream(path).flush();
    opener.join();
    return atOnce;
}

// Files that must fail to open like a missing one, each made in folder.
struct UnplayableFile {
    const char* name;
    void (*make)(const std::filesystem::path& path);
};

void PrintTo(const UnplayableFile& file, std::ostream* out) {
    *out << file.name;
}

const UnplayableFile UnplayableFiles[] = {
    {"missing.mp3", [](const std::filesystem::path&) {}},
    {"empty.mp3", [](const std::filesystem::path& path) { std::ofstream(path).flush(); }},
    {"text.mp3",
     [](const std::filesystem::path& path) { std::ofstream(path) << std::string(20000, 'x'); }},
    {"fifo.mp3",
     [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"folder.mp3",
     [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
};

class UnplayableFileTest : public testing::TestWithParam<UnplayableFile> {
protected:
    void SetUp() override { GetParam().make(path); }

    TempDir folder;
    std::filesystem::path path = folder / GetParam().name;
};

TEST_P(UnplayableFileTest, Decoder_RefusesItAtOnce) {
    std::unique_ptr<Mp3Decoder> decoder;
    EXPECT_TRUE(OpenReturnsAtOnce(path, [&] { decoder = Mp3Decoder::Open(path.string()); }));
    EXPECT_EQ(decoder, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, UnplayableFileTest, testing::ValuesIn(UnplayableFiles),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// What the player's callback hands to the device, collected on the audio
// thread. The callback can be held after its first block so that the test
// acts while the sound is certainly playing.
class PlayedSamples {
public:
    void Expect(std::size_t count, bool holdAfterFirstBlock) {
        std::lock_guard lock(mutex_);
        samples_.clear();
        expected_ = count;
        firstBlockSize_ = 0;
        hold_ = holdAfterFirstBlock;
        firstBlock_ = {};
        finished_ = {};
        resume_ = {};
        resumed_ = resume_.get_future().share();
    }
    std::future<void> FirstBlock() { return firstBlock_.get_future(); }
    std::future<void> Finished() { return finished_.get_future(); }
    void Resume() { resume_.set_value(); }

    std::vector<std::int16_t> Samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::size_t FirstBlockSize() {
        std::lock_guard lock(mutex_);
        return firstBlockSize_;
    }

    void operator()(std::span<const std::int16_t> block) {
        std::shared_future<void> resumed;
        {
            std::lock_guard lock(mutex_);
            if (samples_.size() >= expected_)
                return;
            samples_.insert(samples_.end(), block.begin(), block.end());
            if (samples_.size() >= expected_)
                finished_.set_value();
            if (firstBlockSize_ != 0)
                return;
            firstBlockSize_ = block.size();
            firstBlock_.set_value();
            if (!hold_)
                return;
            resumed = resumed_;
        }
        resumed.wait_for(30s);
    }

private:
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::size_t expected_ = 0;
    std::size_t firstBlockSize_ = 0;
    bool hold_ = false;
    std::promise<void> firstBlock_, finished_, resume_;
    std::shared_future<void> resumed_;
};

std::vector<std::int16_t> Scaled(std::span<const std::int16_t> samples, float gain) {
    std::vector<std::int16_t> out(samples.size());
    ApplyGain(samples, out, gain);
    return out;
}

class RealPlaybackTest : public testing::Test {
protected:
    void SetUp() override {
        MakeMp3(soundPath, 2, 44100, 1.0);
        const auto decoder = Mp3Decoder::Open(soundPath.string());
        ASSERT_NE(decoder, nullptr);
        decoded = ReadToEnd(*decoder);
    }

    void ExpectWholeSound(bool holdAfterFirstBlock) {
        played.Expect(decoded.size(), holdAfterFirstBlock);
    }
    static void Await(std::future<void> event) {
        ASSERT_EQ(event.wait_for(30s), std::future_status::ready);
    }
    std::vector<std::int16_t> PlayedSound() {
        auto samples = played.Samples();
        samples.resize(decoded.size());
        return samples;
    }

    TempDir folder;
    AlsaTestConfig alsa{folder / "capture.raw"};
    // A folder with a space and a sound name in Chinese, as a user's may be.
    std::filesystem::path soundPath = folder / "Sound Card" / "rore" / "打雷.mp3";
    std::vector<std::int16_t> decoded;
    PlayedSamples played;
    PortAudioMediaPlayer player{[this](std::span<const std::int16_t> block) { played(block); }};
    MediaCommandInterpreter commands{player};
    Mcidevice mci{commands};
};

TEST_F(RealPlaybackTest, Press_PlaysTheDecodedSound_AndAVolumeChangeWhilePlayingAppliesAtOnce) {
    ExpectWholeSound(true);
    auto firstBlock = played.FirstBlock();
    auto finished = played.Finished();
    mci.MciOpenAndPlay(soundPath.string(), 100);
    ASSERT_TRUE(player.isOpen());
    Await(std::move(firstBlock));
    EXPECT_TRUE(player.isPlaying());

    mci.MciSetVolume(50);
    played.Resume();
    Await(std::move(finished));

    const auto sound = PlayedSound();
    const std::size_t split = played.FirstBlockSize();
    ASSERT_LT(split, decoded.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + split, sound.begin()));
    EXPECT_EQ(std::vector(sound.begin() + split, sound.end()),
              Scaled(std::span(decoded).subspan(split), 0.5F));

    mci.MciClose();
    EXPECT_FALSE(player.isOpen());
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(RealPlaybackTest, SecondPress_RestartsTheSoundFromItsBeginning) {
    ExpectWholeSound(false);
    auto finished = played.Finished();
    mci.MciOpenAndPlay(soundPath.string(), 7);
    Await(std::move(finished));
    EXPECT_EQ(PlayedSound(), Scaled(decoded, 0.07F));

    ExpectWholeSound(false);
    finished = played.Finished();
    mci.MciOpenAndPlay(soundPath.string(), 100);
    Await(std::move(finished));
    EXPECT_EQ(PlayedSound(), decoded);
    EXPECT_EQ(player.positionFrames(), decoded.size() / 2);
    EXPECT_EQ(player.decodedFrames(), decoded.size() / 2);
}

TEST_F(RealPlaybackTest, UnplayableFile_FailsToOpenAtOnceAndLeavesNothingOpen) {
    for (const auto& file : UnplayableFiles) {
        SCOPED_TRACE(file.name);
        const auto path = folder / "Sound Card" / "rore" / file.name;
        file.make(path);
        mci.MciOpenAndPlay(soundPath.string(), 100);
        if (!OpenReturnsAtOnce(path, [&] { mci.MciOpenAndPlay(path.string(), 100); })) {
            ADD_FAILURE() << "the press waited on the file";
            continue; // the next opens would wait as well
        }
        EXPECT_FALSE(player.isOpen());
        EXPECT_NE(commands.MciSendString("open " + path.string() + " alias mediaDevice"),
                  MciSuccess);
        EXPECT_NE(commands.MciSendString("play mediaDevice"), MciSuccess);
        EXPECT_FALSE(player.open(path.string()));
    }
}

TEST_F(RealPlaybackTest, CloseWhileALongSoundPlays_StopsItsDecodingAndTheOutput) {
    const auto longSound = folder / "long.mp3";
    MakeMp3(longSound, 2, 44100, 10.0);
    played.Expect(std::numeric_limits<std::size_t>::max(), true);
    auto firstBlock = played.FirstBlock();
    mci.MciOpenAndPlay(longSound.string(), 100);
    ASSERT_TRUE(player.isOpen());
    Await(std::move(firstBlock));
    // With the output held after its first block, decoding stops once the
    // ring is full: a ring's worth ahead of the output, never the file.
    const SampleRing& ring = *player.ring();
    ASSERT_TRUE(waitUntil([&] { return ring.writable() < ring.capacity() / 8; }));
    EXPECT_LE(player.decodedFrames(), (ring.capacity() + played.FirstBlockSize()) / 2);
    EXPECT_LT(player.decodedFrames(), 44100U * 5);
    played.Resume();
    mci.MciClose();
    EXPECT_FALSE(player.isOpen());
    EXPECT_FALSE(player.isPlaying());
}

// Through a real sound server (a private PipeWire), the board's sound shows
// under the board's name and icon, as an event sound.
TEST(BoardOnPipeWire, Sound_IsShownWithTheBoardsNameIconAndTheRoleEvent) {
    if (const std::optional<std::string> missing = PipeWireSession::Unavailable())
        GTEST_SKIP() << *missing;
    PipeWireSession server;
    TempDir folder;
    const std::filesystem::path sound = folder / "sound.mp3";
    MakeMp3(sound, 2, 44100, 3.0);
    PortAudioMediaPlayer player({}, StreamLabel{"Jinglepad", "jinglepad", MediaRole::Event});
    ASSERT_TRUE(player.open(sound.string()));
    ASSERT_TRUE(player.play());

    const auto streams = server.playbackStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("application.name"), "Jinglepad");
    EXPECT_EQ(streams[0].at("application.icon_name"), "jinglepad");
    EXPECT_EQ(streams[0].at("media.role"), "event");
    player.close();
}

} // namespace
} // namespace tovrik::test
