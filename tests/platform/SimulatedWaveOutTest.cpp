// Tests of the simulated wave output the playback tests rely on.

#include "tests/support/SimulatedWaveOut.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrik::test {
namespace {

// The 44.1 frames per millisecond used below make 4410 frames in 100 ms, so 17640 bytes means 4
// bytes per frame.
constexpr std::uint32_t BlockLength = 17640; // 100 ms

// A device and three one-Block buffers of distinct bytes, users 100..102.
class OutputRig {
public:
    // Byte b of buffer i holds i*31+b truncated to char, so the three buffers differ and
    // playedBytes can show which buffer and offset were played.
    OutputRig() {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            buffers[i].assign(BlockLength, 0);
            for (std::uint32_t b = 0; b < BlockLength; ++b)
                buffers[i][b] = static_cast<char>(i * 31 + b);
            headers[i].data = buffers[i].data();
            headers[i].bufferLength = BlockLength;
            // The user values 100..102 tag the buffers in playedUsers and queuedUsers.
            headers[i].user = static_cast<std::uint32_t>(100 + i);
        }
    }

    // A header is prepared before it is written, as a real device needs; the misuse test shows
    // that writing an unprepared header throws.
    void Queue(std::size_t index) {
        device.prepare(headers[index]);
        device.write(headers[index]);
    }

    // Copies the first count bytes as uint8_t, the element type playedBytes is compared with.
    std::vector<std::uint8_t> BytesOf(std::size_t index, std::size_t count) const {
        return {buffers[index].begin(),
                buffers[index].begin() + static_cast<std::ptrdiff_t>(count)};
    }

    SimulatedWaveOut device;
    std::array<std::vector<char>, 3> buffers;
    std::array<WaveHeader, 3> headers;
};

// OutputRig stays separate from the fixture, so the misuse test can build a fresh rig for each
// case.
class SimulatedWaveOutFixture : public testing::Test, public OutputRig {};

using SimulatedWaveOutPlaying = SimulatedWaveOutFixture;

TEST_F(SimulatedWaveOutPlaying, HundredMilliseconds_PlayOneBlockWhole) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    Queue(0);
    Queue(1);

    // 99 ms is 4365.9 frames, short of the 4410 in a block, so the first header is not done yet;
    // the next millisecond completes it.
    device.advance(99);
    EXPECT_FALSE(headers[0].done.load());
    device.advance(1);

    EXPECT_TRUE(headers[0].done.load());
    EXPECT_EQ(headers[0].bytesRecorded.load(), BlockLength);
    EXPECT_FALSE(headers[1].done.load());
    EXPECT_EQ(device.playedUsers(), std::vector<std::uint32_t>{100});
    EXPECT_TRUE(device.playedBytes() == BytesOf(0, BlockLength));
    // Exactly one block's time has passed, so only header 100 has played and header 101 is still
    // queued.
    EXPECT_EQ(device.queuedUsers(), std::vector<std::uint32_t>{101});
}

TEST_F(SimulatedWaveOutPlaying, MillisecondSteps_KeepTheFractionOfAFrame) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    Queue(0);
    Queue(1);

    // 1 ms is 44.1 frames: a hundred steps must still make 4410 frames.
    for (int step = 0; step < 150; ++step)
        device.advance(1);

    // 150 single milliseconds are 6615 frames, or 26460 bytes, which is one and a half blocks.
    // That holds only if the 0.1 frame left over each step is carried forward.
    EXPECT_TRUE(headers[0].done.load());
    EXPECT_EQ(device.playedBytes().size(), 3u * BlockLength / 2);
    EXPECT_EQ(headers[1].bytesRecorded.load(), BlockLength / 2);
}

TEST_F(SimulatedWaveOutPlaying, IdleTime_DoesNotPlayABufferWrittenLater) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    // Time with nothing queued is not saved up. After 500 idle ms, 50 ms plays only half a block,
    // 8820 bytes.
    device.advance(500);
    Queue(0);

    device.advance(50);

    EXPECT_FALSE(headers[0].done.load());
    EXPECT_EQ(device.playedBytes().size(), BlockLength / 2);
}

TEST_F(SimulatedWaveOutPlaying, Reset_HandsBackEveryQueuedBufferDoneAndKeepsWhatWasPlayed) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    Queue(0);
    Queue(1);
    Queue(2);
    // 150 ms plays all of header 100 and half of header 101, with header 102 untouched.
    device.advance(150);

    device.reset();

    EXPECT_EQ(device.resetCalls(), 1u);
    EXPECT_TRUE(device.queuedUsers().empty());
    for (const WaveHeader& header : headers)
        EXPECT_TRUE(header.done.load());
    // Header 101 was partly played, yet only header 100, which played whole, is listed.
    EXPECT_EQ(device.playedUsers(), std::vector<std::uint32_t>{100});
    std::vector<std::uint8_t> expected = BytesOf(0, BlockLength);
    const std::vector<std::uint8_t> half = BytesOf(1, BlockLength / 2);
    expected.insert(expected.end(), half.begin(), half.end());
    EXPECT_TRUE(device.playedBytes() == expected);

    device.advance(1000);
    EXPECT_EQ(device.playedBytes().size(), expected.size()) << "nothing plays after a reset";
    // close is accepted because the reset left no header queued; closing with a queued header
    // throws, as the misuse test shows.
    EXPECT_NO_THROW(device.close());
}

TEST_F(SimulatedWaveOutPlaying, OpenFailure_GivesTheResultAndItsText) {
    device.setOpenResult(SimulatedWaveOut::BadDeviceId);

    EXPECT_EQ(device.open(WaveFormat{}), SimulatedWaveOut::BadDeviceId);
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.errorText(SimulatedWaveOut::BadDeviceId),
              "The specified device identifier is out of range.");
    // Any result code can be given its own text, here code 9.
    device.setErrorText(9, "Custom failure");
    EXPECT_EQ(device.errorText(9), "Custom failure");
}

using SimulatedWaveOutMisuse = SimulatedWaveOutFixture;

TEST_F(SimulatedWaveOutMisuse, CallsARealDeviceWouldRefuse_Throw) {
    struct Case {
        const char* name;
        std::function<void(OutputRig&)> misuse;
    };
    const Case cases[] = {
        {"prepare on a closed device", [](auto& f) { f.device.prepare(f.headers[0]); }},
        {"reset on a closed device", [](auto& f) { f.device.reset(); }},
        {"write of an unprepared header",
         [](auto& f) {
             f.device.open(WaveFormat{});
             f.device.write(f.headers[0]);
         }},
        {"write of a queued header",
         [](auto& f) {
             f.device.open(WaveFormat{});
             f.Queue(0);
             f.device.write(f.headers[0]);
         }},
        {"unprepare of a queued header",
         [](auto& f) {
             f.device.open(WaveFormat{});
             f.Queue(0);
             f.device.unprepare(f.headers[0]);
         }},
        {"close with a queued header",
         [](auto& f) {
             f.device.open(WaveFormat{});
             f.Queue(0);
             f.device.close();
         }},
        {"open twice",
         [](auto& f) {
             f.device.open(WaveFormat{});
             f.device.open(WaveFormat{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig, so the state one misuse leaves behind cannot affect the
        // next.
        OutputRig fixture;
        EXPECT_THROW(c.misuse(fixture), std::logic_error);
        // An open device is reset so that no header is left queued when the rig goes away.
        if (fixture.device.isOpen())
            fixture.device.reset();
    }
}

// Unpreparing a header that was never prepared is accepted, unlike the calls above.
TEST_F(SimulatedWaveOutMisuse, UnprepareOfANeverPreparedHeader_IsAccepted) {
    ASSERT_EQ(device.open(WaveFormat{}), MmNoError);
    EXPECT_NO_THROW(device.unprepare(headers[0]));
}

} // namespace
} // namespace tovrik::test
