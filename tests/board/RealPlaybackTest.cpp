// The real MP3 player: decoding with libmpg123 and playing through PortAudio
// on ALSA's null device, with files the tests encode themselves.
#include "board/DecodedSound.h"
#include "board/Mcidevice.h"
#include "board/PortAudioMediaPlayer.h"
#include "board/SoundRenderer.h"

#include "tests/support/AlsaTestConfig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

namespace tovrik::test {
namespace {

using namespace std::chrono_literals;

// Encodes a sine tone of 440 Hz at half scale into an MP3 file at path.
void MakeMp3(const std::filesystem::path& path, int channels, int rate, double seconds) {
    std::filesystem::create_directories(path.parent_path());
    const std::string wav = path.string() + ".wav";
    const std::string command = "sox -n -r " + std::to_string(rate) + " -c " +
                                std::to_string(channels) + " -b 16 '" + wav + "' synth " +
                                std::to_string(seconds) + " sine 440 vol 0.5 && lame --quiet '" +
                                wav + "' '" + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Counts the periods of the first channel: each rise from below -4096 to zero
// or above, so that the coding noise around silence does not count.
int CountPeriods(const DecodedSound& sound) {
    int periods = 0;
    bool low = false;
    for (std::size_t frame = 0; frame < sound.frames(); ++frame) {
        const std::int16_t sample = sound.samples[frame * sound.channels];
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

TEST_P(DecodeMp3Test, EncodedTone_DecodesWholeAtItsRateAndChannels) {
    const auto path = folder / "打雷.mp3";
    MakeMp3(path, GetParam().channels, GetParam().rate, 1.0);
    const auto sound = DecodeMp3File(path.string());
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->rate, GetParam().rate);
    EXPECT_EQ(sound->channels, GetParam().channels);
    // The encoder may leave up to two frames of its delay and padding.
    EXPECT_NEAR(static_cast<double>(sound->frames()), GetParam().rate, 2304.0);
    const auto [low, high] = std::minmax_element(sound->samples.begin(), sound->samples.end());
    EXPECT_NEAR(*high, 16384, 1500);
    EXPECT_NEAR(*low, -16384, 1500);
    EXPECT_NEAR(CountPeriods(*sound), 440, 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeMp3Test,
                         testing::Values(ToneFormat{2, 44100}, ToneFormat{1, 22050}),
                         [](const auto& info) {
                             return (info.param.channels == 2 ? "Stereo" : "Mono") +
                                    std::to_string(info.param.rate);
                         });

TEST(DecodeMp3FileTest, MissingEmptyOrForeignFile_GivesNothing) {
    TempDir folder;
    std::ofstream(folder / "empty.mp3").flush();
    std::ofstream(folder / "text.mp3") << std::string(20000, 'x');
    for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(DecodeMp3File((folder / name).string()).has_value());
    }
}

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
        auto sound = DecodeMp3File(soundPath.string());
        ASSERT_TRUE(sound.has_value());
        decoded = std::move(sound->samples);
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
    EXPECT_EQ(player.positionFrames(), player.lengthFrames());
}

TEST_F(RealPlaybackTest, UndecodableOrMissingFile_FailsToOpenAndLeavesNothingOpen) {
    const auto foreign = folder / "Sound Card" / "rore" / "到水.mp3";
    std::ofstream(foreign) << std::string(20000, 'x');
    for (const auto& path : {foreign, folder / "missing.mp3"}) {
        SCOPED_TRACE(path.string());
        mci.MciOpenAndPlay(soundPath.string(), 100);
        mci.MciOpenAndPlay(path.string(), 100);
        EXPECT_FALSE(player.isOpen());
        EXPECT_NE(commands.MciSendString("open " + path.string() + " alias mediaDevice"),
                  MciSuccess);
        EXPECT_NE(commands.MciSendString("play mediaDevice"), MciSuccess);
        EXPECT_FALSE(player.open(path.string()));
    }
}

} // namespace
} // namespace tovrik::test
