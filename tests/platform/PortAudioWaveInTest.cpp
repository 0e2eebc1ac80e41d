// Tests of the PortAudio wave input over a generated ALSA configuration.

#include "recorder/platform/PortAudioWaveIn.h"

#include "tests/support/AlsaTestConfig.h"
#include "tests/support/PacedRawSource.h"
#include "tests/support/SimulatedWaveIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace tovrik {
namespace {

using test::AlsaTestConfig;
using test::TempDir;
using test::waitUntil;

constexpr std::uint32_t BlockBytes = 17640;
constexpr std::size_t FrameBytes = 4;
// The test device is not paced by a clock and reads its file as fast as it is
// taken, so the file is long enough to outlast every test's capture.
constexpr std::size_t FileFrames = 44100 * 20;

// Frame i carries i: the low 16 bits on the left, the high 16 bits on the
// right, so that every frame is distinct and order and loss are visible.
std::vector<char> countingFrames(std::size_t firstFrame, std::size_t frames) {
    std::vector<char> bytes(frames * FrameBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto frame = static_cast<std::uint32_t>(firstFrame + i);
        const std::uint16_t samples[2] = {static_cast<std::uint16_t>(frame & 0xFFFF),
                                          static_cast<std::uint16_t>(frame >> 16)};
        std::memcpy(bytes.data() + i * FrameBytes, samples, FrameBytes);
    }
    return bytes;
}

std::uint32_t frameNumberAt(const char* bytes) {
    std::uint16_t samples[2];
    std::memcpy(samples, bytes, FrameBytes);
    return samples[0] | (std::uint32_t{samples[1]} << 16);
}

struct Buffer {
    explicit Buffer(std::uint32_t length) : bytes(length) {
        header.data = bytes.data();
        header.bufferLength = length;
    }
    std::vector<char> bytes;
    WaveHeader header;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::filesystem::path writeCountingFile(const std::filesystem::path& path, std::size_t frames) {
    const std::vector<char> bytes = countingFrames(0, frames);
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
    return path;
}

// Prepares a fresh buffer of `length` bytes, kept in `buffers`, and hands it
// to the device.
Buffer& QueueBuffer(PortAudioWaveIn& device, std::vector<std::unique_ptr<Buffer>>& buffers,
                    std::uint32_t length) {
    buffers.push_back(std::make_unique<Buffer>(length));
    device.prepare(buffers.back()->header);
    device.add(buffers.back()->header);
    return *buffers.back();
}

class PortAudioWaveInTest : public ::testing::Test {
protected:
    Buffer& queue(std::uint32_t length) { return QueueBuffer(device, buffers, length); }

    TempDir folder;
    std::filesystem::path captureFile = writeCountingFile(folder / "input.raw", FileFrames);
    AlsaTestConfig alsa{captureFile};
    PortAudioWaveIn device;
    std::vector<std::unique_ptr<Buffer>> buffers;
};

// The device over a source paced at real time, for the tests that must not
// let it run through a file faster than they can follow.
class PortAudioWaveInPacedTest : public ::testing::Test {
protected:
    Buffer& queue(std::uint32_t length) { return QueueBuffer(device, buffers, length); }

    test::PacedRawSource source{test::CountingSignal};
    AlsaTestConfig alsa{AlsaTestConfig::InputDescriptor{source.inputDescriptor()}};
    PortAudioWaveIn device;
    std::vector<std::unique_ptr<Buffer>> buffers;
};

TEST_F(PortAudioWaveInTest, Capabilities_NameTheDefaultDeviceAndSupportFortyFourKiloHertzStereo) {
    EXPECT_GE(device.deviceCount(), 1u);
    const WaveInCaps caps = device.capabilities();
    EXPECT_EQ(caps.productName, "default");
    EXPECT_EQ(caps.formats & WaveFormat4S16, WaveFormat4S16);
}

TEST_F(PortAudioWaveInTest, QueuedBlocks_FillInOrderWithTheFileFromItsFirstFrame) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    constexpr int BlockCount = 5;
    for (int i = 0; i < BlockCount; ++i)
        queue(BlockBytes);
    device.start();

    ASSERT_TRUE(waitUntil([&] { return buffers.back()->header.done.load(); }));
    std::vector<char> captured;
    for (const auto& buffer : buffers) {
        EXPECT_TRUE(buffer->header.done);
        EXPECT_EQ(buffer->header.bytesRecorded, BlockBytes);
        captured.insert(captured.end(), buffer->bytes.begin(), buffer->bytes.end());
    }
    EXPECT_TRUE(captured == countingFrames(0, BlockCount * BlockBytes / FrameBytes))
        << "first captured frame is " << frameNumberAt(captured.data());
    device.close();
}

// Frames that come while nothing is queued are counted; the next buffer
// continues exactly that many frames further on in the input. Paced: the
// device reads a file far faster than the test can queue the next buffer.
TEST_F(PortAudioWaveInPacedTest, FramesWithNothingQueued_AreDroppedAndCounted) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    Buffer& first = queue(BlockBytes);
    const std::uint64_t unreadBeforeStart = source.droppedFrames();
    device.start();
    ASSERT_TRUE(waitUntil([&] { return device.droppedFrames() > 0; }));
    ASSERT_TRUE(first.header.done);

    const std::uint64_t droppedBeforeAdding = device.droppedFrames();
    Buffer& second = queue(BlockBytes);
    ASSERT_TRUE(waitUntil([&] { return second.header.done.load(); }));
    const std::uint64_t droppedAfterFilling = device.droppedFrames();
    // A capture thread held up past the source's backlog (a busy machine)
    // never gets the frames the source dropped meanwhile.
    const std::uint64_t neverRead = source.droppedFrames() - unreadBeforeStart;
    device.reset();

    const std::uint32_t firstFrameOfSecond = frameNumberAt(second.bytes.data());
    const std::uint64_t framesSkipped =
        firstFrameOfSecond - frameNumberAt(first.bytes.data()) - BlockBytes / FrameBytes;
    EXPECT_GE(framesSkipped, droppedBeforeAdding);
    EXPECT_LE(framesSkipped, droppedAfterFilling + neverRead);
    EXPECT_TRUE(second.bytes == countingFrames(firstFrameOfSecond, BlockBytes / FrameBytes));
    device.close();
}

// The device buffers far more than one 50 ms delivery, so that a capture
// thread held up for a few hundred milliseconds on a busy machine loses
// nothing.
TEST_F(PortAudioWaveInTest, OpenDevice_BuffersAtLeastHalfASecond) {
    EXPECT_EQ(device.bufferSeconds(), 0);
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    EXPECT_GE(device.bufferSeconds(), 0.45);
    device.close();
}

// A buffer far larger than what arrives before the reset comes back partly
// filled, with its count; the buffers behind it come back empty, and the
// device no longer touches any of them. The input arrives at real-time pace:
// over the unpaced file a test thread kept waiting by a busy machine would let
// the device read past the end of the file before the reset. The paced device
// buffers its input from the moment the source is made, seconds before
// PortAudio has set the stream up, so what it hands over first may follow an
// overrun: the frames handed back are the input in order, and any frame
// missing between them is one the device dropped.
TEST_F(PortAudioWaveInPacedTest, Reset_HandsBackThePartlyFilledBufferWithItsCountAndTheEmptyOnes) {
    Buffer large(64u << 20);
    Buffer behind(BlockBytes);
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    for (Buffer* buffer : {&large, &behind}) {
        device.prepare(buffer->header);
        device.add(buffer->header);
    }
    device.start();
    ASSERT_TRUE(waitUntil([&] { return large.header.bytesRecorded.load() >= BlockBytes; }));

    device.reset();
    const std::uint32_t count = large.header.bytesRecorded;

    EXPECT_TRUE(large.header.done);
    EXPECT_LT(count, large.header.bufferLength);
    EXPECT_EQ(count % FrameBytes, 0u);
    std::uint64_t missing = 0;
    for (std::uint32_t at = FrameBytes; at < count; at += FrameBytes) {
        const std::uint32_t previous = frameNumberAt(&large.bytes[at - FrameBytes]);
        const std::uint32_t frame = frameNumberAt(&large.bytes[at]);
        ASSERT_GT(frame, previous) << "frame " << at / FrameBytes << " of " << count / FrameBytes
                                   << " is not the input in order";
        missing += frame - previous - 1;
    }
    EXPECT_LE(missing, source.droppedFrames())
        << "frames missing from what was handed back that the device did not drop";
    EXPECT_TRUE(behind.header.done);
    EXPECT_EQ(behind.header.bytesRecorded, 0u);
    EXPECT_EQ(large.header.bytesRecorded, count);
    device.close();
}

TEST_F(PortAudioWaveInTest, FailedOpens_GiveACodeWithItsOwnText) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    const MmResult alreadyOpen = device.open(WaveFormat{});
    device.close();

    WaveFormat absurdRate;
    absurdRate.samplesPerSecond = 50'000'000;
    const MmResult badRate = device.open(absurdRate);

    const std::string successText = device.errorText(MmNoError);
    for (const MmResult result : {alreadyOpen, badRate}) {
        EXPECT_NE(result, MmNoError);
        const std::string text = device.errorText(result);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, successText);
    }
    EXPECT_NE(device.errorText(alreadyOpen), device.errorText(badRate));
}

// The status tick polls the device list every 500 ms; it is re-read only once
// the refresh interval has passed, and never while a stream is open.
// PortAudio counts its initialisations and re-reads the device list only when
// the last one ends, so this test has no other device object alive.
TEST(PortAudioWaveInDeviceList, IsReReadOnlyAfterTheRefreshInterval_AndNotWhileOpen) {
    TempDir folder;
    AlsaTestConfig alsa(writeCountingFile(folder / "input.raw", FileFrames));
    PortAudioWaveIn::Clock::time_point now{};
    PortAudioWaveIn clocked([&] { return now; });
    const unsigned withFileDevice = clocked.deviceCount();
    ASSERT_GE(withFileDevice, 1u);

    // The default device loses its capture side.
    const std::string configWithCapture = readFile(alsa.configFile());
    writeFile(alsa.configFile(), "pcm.!default { type asym playback.pcm { type null } }\n");
    now += PortAudioWaveIn::RefreshInterval / 2;
    EXPECT_EQ(clocked.deviceCount(), withFileDevice);
    now += PortAudioWaveIn::RefreshInterval / 2;
    EXPECT_EQ(clocked.deviceCount(), withFileDevice - 1);

    // Back again, but a stream is open: the list stays as read at the open.
    writeFile(alsa.configFile(), configWithCapture);
    now += PortAudioWaveIn::RefreshInterval;
    ASSERT_EQ(clocked.deviceCount(), withFileDevice);
    ASSERT_EQ(clocked.open(WaveFormat{}), MmNoError);
    writeFile(alsa.configFile(), "pcm.!default { type asym playback.pcm { type null } }\n");
    now += PortAudioWaveIn::RefreshInterval;
    EXPECT_EQ(clocked.deviceCount(), withFileDevice);
    EXPECT_EQ(clocked.capabilities().productName, "default");
    clocked.close();
}

// ALSA's default device cannot capture while another device can: device 0
// stays the default one, and opening it fails with a text instead of quietly
// recording the other device.
TEST(PortAudioWaveInSystemDefault, DefaultThatCannotCapture_FailsToOpenAndNeverTakesAnother) {
    TempDir folder;
    AlsaTestConfig alsa(
        AlsaTestConfig::BrokenDefaultCapture{writeCountingFile(folder / "spare.raw", FileFrames)});
    PortAudioWaveIn device;
    ASSERT_GE(device.deviceCount(), 1u) << "the spare device captures";
    const WaveInCaps caps = device.capabilities();
    EXPECT_EQ(caps.productName, "default");
    EXPECT_EQ(caps.formats & WaveFormat4S16, WaveFormat4S16) << "so that the open is tried";

    const MmResult result = device.open(WaveFormat{});
    EXPECT_NE(result, MmNoError);
    EXPECT_NE(device.errorText(result), device.errorText(MmNoError));
    device.close();
}

TEST(PortAudioWaveInQuiet, OpeningAndCapturing_PrintNothingOnTheTerminal) {
    TempDir folder;
    AlsaTestConfig alsa(writeCountingFile(folder / "input.raw", 44100));

    testing::internal::CaptureStderr();
    {
        PortAudioWaveIn device;
        device.capabilities();
        if (device.open(WaveFormat{}) == MmNoError) {
            device.start();
            device.reset();
            device.close();
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CutUtf8, KeepsWholeCharactersUpToTheLimit) {
    const struct {
        std::string text;
        std::size_t characters;
        std::string expected;
    } cases[] = {
        {"default", 31, "default"},
        {"abcdef", 3, "abc"},
        {"", 5, ""},
        {"\xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E", 2, "\xE9\xBA\xA6\xE5\x85\x8B"}, // 麦克风 -> 麦克
        {"a\xC3\xA9z", 2, "a\xC3\xA9"},
        {std::string(40, 'x'), 31, std::string(31, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutUtf8(c.text, c.characters), c.expected) << c.text;
}

} // namespace
} // namespace tovrik
