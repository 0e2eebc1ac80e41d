// Tests of the PortAudio wave output over a generated ALSA configuration.

#include "recorder/platform/PortAudioWaveOut.h"

#include "tests/support/AlsaTestConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace tovrik {
namespace {

using test::AlsaTestConfig;
using test::TempDir;
using test::waitUntil;

constexpr std::size_t FrameBytes = 4;
constexpr std::size_t BlockFrames = 4410;
constexpr std::size_t SecondFrames = 44100;

// Frame n carries n + 1: the low 16 bits on the left, the high 16 bits plus
// one on the right, so that every frame is distinct and none is silent.
std::vector<char> countingFrames(std::uint32_t firstFrame, std::size_t frames) {
    // Each frame is two 16-bit samples, so the bytes hold frames × FrameBytes; e.g. 4410 frames
    // make 17640 bytes.
    std::vector<char> bytes(frames * FrameBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto frame = static_cast<std::uint32_t>(firstFrame + i);
        // The high half is raised by one so that no frame is all zeros, which soundRuns would take
        // for silence: frame 0 is (0, 1), and frame 65536 is (0, 2).
        const std::uint16_t samples[2] = {static_cast<std::uint16_t>(frame & 0xFFFF),
                                          static_cast<std::uint16_t>((frame >> 16) + 1)};
        std::memcpy(bytes.data() + i * FrameBytes, samples, FrameBytes);
    }
    return bytes;
}

// Fills every frame with the same pair, so that a gain applied to each channel shows as one known
// value throughout the run.
std::vector<char> repeatedFrame(std::int16_t left, std::int16_t right, std::size_t frames) {
    std::vector<char> bytes(frames * FrameBytes);
    const std::int16_t samples[2] = {left, right};
    for (std::size_t i = 0; i < frames; ++i)
        std::memcpy(bytes.data() + i * FrameBytes, samples, FrameBytes);
    return bytes;
}

// The stretches of sound in what was played, split where silent frames lie.
std::vector<std::vector<char>> soundRuns(const std::vector<char>& played) {
    // A frame counts as silent only when all four of its bytes at offset `at` are zero.
    const auto silentAt = [&](std::size_t at) {
        static const char silence[FrameBytes] = {};
        return std::memcmp(played.data() + at, silence, FrameBytes) == 0;
    };
    std::vector<std::vector<char>> runs;
    // Rounds down to whole frames, so a trailing partial frame is ignored; e.g. 10 bytes give an
    // end of 8.
    const std::size_t end = played.size() / FrameBytes * FrameBytes;
    std::size_t at = 0;
    // Each pass skips silence and then collects the sound after it; when the data ends in silence,
    // start equals at and no empty run is added.
    while (at < end) {
        while (at < end && silentAt(at))
            at += FrameBytes;
        const std::size_t start = at;
        while (at < end && !silentAt(at))
            at += FrameBytes;
        if (at > start)
            runs.emplace_back(played.begin() + start, played.begin() + at);
    }
    return runs;
}

// Concatenates the runs in order, dropping the silence between them, so the result can be compared
// byte for byte with what was written.
std::vector<char> joined(const std::vector<std::vector<char>>& runs) {
    std::vector<char> all;
    for (const auto& run : runs)
        all.insert(all.end(), run.begin(), run.end());
    return all;
}

struct Buffer {
    // The header points into `bytes`, so the vector must keep its storage for as long as the
    // device may fill in the header.
    explicit Buffer(std::vector<char> content) : bytes(std::move(content)) {
        header.data = bytes.data();
        header.bufferLength = static_cast<std::uint32_t>(bytes.size());
    }
    std::vector<char> bytes;
    WaveHeader header;
};

// PortAudio answers with paNotInitialized while no one holds an initialisation.
bool portAudioInitialised() {
    return Pa_GetDeviceCount() != paNotInitialized;
}

// ALSA's default device writes every frame it is handed to a file.
class PortAudioWaveOutTest : public ::testing::Test {
protected:
    Buffer& write(std::vector<char> bytes) {
        // The buffer is owned through a unique_ptr in `buffers` before the device sees its header,
        // so its address stays fixed while the device sets done and bytesRecorded.
        buffers.push_back(std::make_unique<Buffer>(std::move(bytes)));
        device.prepare(buffers.back()->header);
        device.write(buffers.back()->header);
        return *buffers.back();
    }

    bool waitUntilDone(const Buffer& buffer) {
        return waitUntil([&] { return buffer.header.done.load(); });
    }

    // The frames of a buffer reach the device after the callback that took
    // them returns, so a reset right after its done flag could drop them.
    // Two seconds of silence after it span more than one callback, so once
    // they are done the sound before them has reached the device.
    void settle() {
        ASSERT_TRUE(waitUntilDone(write(std::vector<char>(2 * SecondFrames * FrameBytes))));
    }

    // What the device received, complete once the stream is closed.
    std::vector<char> playedAfterClose() {
        // Closes first so that every frame handed to the device has reached the file before the
        // file is measured and read.
        device.close();
        std::ifstream in(playedFile, std::ios::binary);
        std::vector<char> played(std::filesystem::file_size(playedFile));
        in.read(played.data(), static_cast<std::streamsize>(played.size()));
        return played;
    }

    TempDir folder;
    std::filesystem::path playedFile = folder / "played.raw";
    // Members are built in this order: the folder, then the file path inside it, then the ALSA
    // configuration naming that file, and the device last, so it sees the configuration.
    AlsaTestConfig alsa{AlsaTestConfig::PlaybackFile{playedFile}};
    // The buffers outlive the device, which hands back what is still queued.
    std::vector<std::unique_ptr<Buffer>> buffers;
    PortAudioWaveOut device;
};

TEST_F(PortAudioWaveOutTest, QueuedBuffers_PlayInOrderWithoutGap_AndAreMarkedDone) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    // The long first buffer is still playing while the others are queued.
    constexpr std::size_t FirstFrames = 60 * SecondFrames;
    // The four short blocks carry on the count from FirstFrames, so any gap, repeat or reordering
    // between buffers breaks the comparison with the joined contents.
    std::vector<std::vector<char>> contents{countingFrames(0, FirstFrames)};
    for (std::size_t block = 0; block < 4; ++block)
        contents.push_back(countingFrames(FirstFrames + block * BlockFrames, BlockFrames));
    for (auto& content : contents)
        write(content);
    const Buffer& first = *buffers.front();
    ASSERT_FALSE(first.header.done) << "the first buffer ended before the others were queued";

    ASSERT_TRUE(waitUntilDone(*buffers.back()));
    for (const auto& buffer : buffers) {
        EXPECT_TRUE(buffer->header.done);
        EXPECT_EQ(buffer->header.bytesRecorded, buffer->header.bufferLength);
    }
    settle();

    const std::vector<std::vector<char>> runs = soundRuns(playedAfterClose());
    // Counting frames are never silent and the silence from settle is dropped, so any gap in
    // playback shows as a second run.
    ASSERT_EQ(runs.size(), 1u) << "the sound has gaps or is missing";
    const std::vector<char> expected = joined(contents);
    EXPECT_TRUE(runs[0] == expected)
        << "played " << runs[0].size() << " bytes of " << expected.size();
}

TEST_F(PortAudioWaveOutTest, Reset_HandsBackEveryQueuedBufferAtOnce_AndTheNextWritePlays) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    // 4u << 20 frames is 4,194,304 frames, about 95 seconds at 44100, so this buffer is still
    // playing when the reset comes.
    Buffer& large = write(countingFrames(0, 4u << 20));
    Buffer& behind = write(countingFrames(0, BlockFrames));
    ASSERT_TRUE(
        waitUntil([&] { return large.header.bytesRecorded.load() >= BlockFrames * FrameBytes; }));

    device.reset();
    // Read after the reset, this is the count the later check uses to show that the device took no
    // more of the buffer.
    const std::uint32_t playedOfLarge = large.header.bytesRecorded;

    EXPECT_TRUE(large.header.done);
    EXPECT_LT(playedOfLarge, large.header.bufferLength);
    EXPECT_TRUE(behind.header.done);
    EXPECT_EQ(behind.header.bytesRecorded, 0u);

    const std::vector<char> after = repeatedFrame(1234, -1234, BlockFrames);
    Buffer& next = write(after);
    ASSERT_TRUE(waitUntilDone(next));
    EXPECT_EQ(next.header.bytesRecorded, next.header.bufferLength);
    EXPECT_EQ(large.header.bytesRecorded, playedOfLarge) << "the device kept playing it";
    settle();

    // The start of the large buffer, at most as far as it was taken, then the
    // new buffer whole; nothing of the buffer behind it.
    const std::vector<char> sound = joined(soundRuns(playedAfterClose()));
    ASSERT_GE(sound.size(), after.size());
    // Everything in front of the new buffer's frames must come from the large buffer, and no more
    // of it than was counted as taken.
    const std::size_t ofLarge = sound.size() - after.size();
    EXPECT_LE(ofLarge, playedOfLarge);
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + ofLarge, large.bytes.begin()));
    EXPECT_TRUE(std::equal(sound.begin() + ofLarge, sound.end(), after.begin()));
}

TEST_F(PortAudioWaveOutTest, Volume_IsAGainPerChannel) {
    constexpr std::int16_t Left = 20000;
    constexpr std::int16_t Right = -12000;
    // The low 16 bits scale the left channel and the high 16 bits the right; e.g. 0x8000 turns
    // 20000 into 10000 and −12000 into −6000.
    const struct {
        std::uint32_t volume;
        std::int16_t left;
        std::int16_t right;
    } cases[] = {
        {0x80008000u, 10000, -6000}, // half volume halves
        {0x0000FFFFu, Left, 0},      // the low half is the left channel
        {0xFFFF0000u, 0, Right},     // the high half is the right channel
        {0x8000FFFFu, Left, -6000},
        {FullVolume, Left, Right}, // full volume passes samples unchanged
    };
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    for (const auto& c : cases) {
        device.setVolume(c.volume);
        // Each case waits for its block, settles and resets, so its sound ends up as its own run
        // between stretches of silence.
        ASSERT_TRUE(waitUntilDone(write(repeatedFrame(Left, Right, BlockFrames))));
        settle();
        device.reset();
    }

    const std::vector<std::vector<char>> runs = soundRuns(playedAfterClose());
    // No case silences both channels, so each of the five cases yields exactly one run, in the
    // order it was played.
    ASSERT_EQ(runs.size(), std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i] == repeatedFrame(cases[i].left, cases[i].right, BlockFrames))
            << "volume " << std::hex << cases[i].volume;
}

TEST_F(PortAudioWaveOutTest, Volume_StartsFullAndIsKeptAcrossOpenAndClose) {
    // Checked before any open, so the full volume comes from construction.
    EXPECT_EQ(device.volume(), FullVolume);
    device.setVolume(0x12345678u);
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    EXPECT_EQ(device.volume(), 0x12345678u);
    device.setVolume(0x00FF00FFu);
    device.close();
    EXPECT_EQ(device.volume(), 0x00FF00FFu);
}

TEST_F(PortAudioWaveOutTest, PortAudioIsHeldOnlyWhileTheDeviceIsOpen) {
    // The fixture's device already exists here, so constructing it does not take a PortAudio
    // initialisation.
    EXPECT_FALSE(portAudioInitialised());
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    EXPECT_TRUE(portAudioInitialised());
    ASSERT_TRUE(waitUntilDone(write(countingFrames(0, BlockFrames))));
    device.reset();
    // A reset keeps the stream, and with it the initialisation.
    EXPECT_TRUE(portAudioInitialised());
    device.close();
    EXPECT_FALSE(portAudioInitialised());

    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    device.close();
    EXPECT_FALSE(portAudioInitialised());
}

TEST_F(PortAudioWaveOutTest, WriteWhileClosed_HandsTheBufferBackUnplayed) {
    // The device was never opened.
    Buffer& buffer = write(countingFrames(0, BlockFrames));
    EXPECT_TRUE(buffer.header.done);
    EXPECT_EQ(buffer.header.bytesRecorded, 0u);
}

TEST_F(PortAudioWaveOutTest, OtherFormatsThanSixteenBitStereoAt44100_AreRefused) {
    const struct {
        const char* what;
        WaveFormat format;
    } cases[] = {
        {"mono", WaveFormat{1, 1, 44100, 88200, 2, 16}},
        {"22050 Hz", WaveFormat{1, 2, 22050, 88200, 4, 16}},
        {"8 bits", WaveFormat{1, 2, 44100, 88200, 2, 8}},
        {"not PCM", WaveFormat{3, 2, 44100, 352800, 8, 32}},
    };
    const std::string successText = device.errorText(MmNoError);
    for (const auto& c : cases) {
        // Each refused open is checked to leave PortAudio uninitialised, so a failure holds
        // nothing behind it.
        const MmResult result = device.open(c.format);
        EXPECT_NE(result, MmNoError) << c.what;
        EXPECT_FALSE(device.errorText(result).empty()) << c.what;
        EXPECT_NE(device.errorText(result), successText) << c.what;
        EXPECT_FALSE(portAudioInitialised()) << c.what;
    }
    // The default format still opens after every refusal, so the refusals left no state behind.
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
}

TEST_F(PortAudioWaveOutTest, OpenWhileOpen_FailsWithItsOwnText_AndKeepsTheStream) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    const MmResult again = device.open(WaveFormat{});
    EXPECT_NE(again, MmNoError);
    EXPECT_NE(device.errorText(again), device.errorText(MmNoError));
    // The stream from the first open still plays after the failed second open.
    EXPECT_TRUE(waitUntilDone(write(countingFrames(0, BlockFrames))));
}

TEST(PortAudioWaveOutNoDevice, OpenFails_WithACodeAndText_AndLeavesPortAudioTerminated) {
    AlsaTestConfig alsa{AlsaTestConfig::NoPlayback{}};
    PortAudioWaveOut device;
    const MmResult result = device.open(WaveFormat{});
    // With no playback device in the configuration, the open has to fail.
    EXPECT_NE(result, MmNoError);
    EXPECT_FALSE(device.errorText(result).empty());
    EXPECT_NE(device.errorText(result), device.errorText(MmNoError));
    EXPECT_FALSE(portAudioInitialised());
}

TEST(PortAudioWaveOutQuiet, OpeningPlayingAndClosing_PrintNothingOnTheTerminal) {
    TempDir folder;
    AlsaTestConfig alsa{AlsaTestConfig::PlaybackFile{folder / "played.raw"}};
    Buffer buffer(countingFrames(0, BlockFrames));

    // Captures stderr for the device's whole life, so that anything printed while closing or
    // destroying the device is caught too.
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the device before the captured output is read.
        PortAudioWaveOut device;
        // If the open fails, only construction and destruction are checked for output.
        if (device.open(WaveFormat{}) == MmNoError) {
            device.prepare(buffer.header);
            device.write(buffer.header);
            waitUntil([&] { return buffer.header.done.load(); });
            device.reset();
            device.close();
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace tovrik
