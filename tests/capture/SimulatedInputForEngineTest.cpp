// The simulated wave input the engine tests rely on: how far headers fill,
// what reset hands back, dropped frames, the world clock and the raw source.
#include "tests/support/SimulatedWaveIn.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tovrik::test {
namespace {

struct Buffer {
    std::vector<char> bytes;
    WaveHeader header;
    explicit Buffer(std::uint32_t length) : bytes(length) {
        header.data = bytes.data();
        header.bufferLength = length;
    }
    // Channel 1 sits two bytes into each 4-byte frame and samples are little-endian, so frame 31
    // on channel 1 is read from bytes 126 and 127.
    std::int16_t Sample(std::size_t frame, int channel) const {
        const std::size_t p = frame * 4 + static_cast<std::size_t>(channel) * 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<std::uint8_t>(bytes[p]) | (static_cast<std::uint8_t>(bytes[p + 1]) << 8)));
    }
};

// Left carries the frame number cut to 16 bits and right carries -1 minus it, so one sample shows
// which frame was written: frame 131 gives 131 and -132.
StereoSample FrameIndex(std::uint64_t frame) {
    return {static_cast<std::int16_t>(frame), static_cast<std::int16_t>(-1 - std::int64_t(frame))};
}

class SimulatedInputTest : public testing::Test {
protected:
    // Each header is prepared and queued in the order given before start, and the test checks that
    // advance fills them in that same order; a failed open ends only this helper, not the test.
    void OpenWith(std::initializer_list<Buffer*> buffers) {
        ASSERT_EQ(input.open(WaveFormat{}), MmNoError);
        for (Buffer* b : buffers) {
            input.prepare(b->header);
            input.add(b->header);
        }
        input.start();
    }

    SimulatedWaveIn input;
};

TEST_F(SimulatedInputTest, Advance_FillsQueuedHeadersInOrderExactlyAsFarAsTimeAllows) {
    input.setSignal(FrameIndex);
    Buffer a(400), b(400), c(400); // 100 frames each
    OpenWith({&a, &b, &c});

    input.advance(3); // 132 frames: a full, b has 32
    EXPECT_EQ(a.header.bytesRecorded.load(), 400u);
    EXPECT_TRUE(a.header.done.load());
    EXPECT_EQ(b.header.bytesRecorded.load(), 32u * 4);
    EXPECT_FALSE(b.header.done.load());
    // Buffer a took world frames 0 to 99, so b begins at frame 100.
    EXPECT_EQ(b.Sample(0, 0), 100);
    EXPECT_EQ(b.Sample(31, 1), -132);

    input.advance(1); // 176 frames in all (4 ms at 44.1 frames per ms)
    // 4 ms make 176 frames in all; a holds 100 of them and b holds the other 76.
    EXPECT_EQ(b.header.bytesRecorded.load(), 76u * 4);
    EXPECT_EQ(input.frame(), 176u);
    EXPECT_EQ(input.droppedFrames(), 0u);
}

TEST_F(SimulatedInputTest, Reset_HandsBackEveryQueuedHeaderWithItsPartialCount) {
    Buffer a(400), b(400);
    OpenWith({&a, &b});
    input.advance(3);
    // Buffer a was already done, so reset returns b with the 32 frames it had when stopped.
    input.reset();
    EXPECT_TRUE(b.header.done.load());
    EXPECT_EQ(b.header.bytesRecorded.load(), 32u * 4);
    EXPECT_EQ(input.queuedHeaders(), 0u);
    // Once reset, advancing fills nothing more into b and counts no drops.
    input.advance(10);
    EXPECT_EQ(b.header.bytesRecorded.load(), 32u * 4);
    EXPECT_EQ(input.droppedFrames(), 0u); // stopped: nothing is dropped
}

TEST_F(SimulatedInputTest, FramesWithNothingQueuedAreDroppedAndCounted) {
    Buffer a(400);
    OpenWith({&a});
    input.advance(10); // 441 frames, 100 fit
    EXPECT_EQ(input.droppedFrames(), 341u);
}

TEST_F(SimulatedInputTest, WorldFramesGoOnWhileTheDeviceIsClosed) {
    input.setSignal(FrameIndex);
    Buffer a(400);
    OpenWith({&a});
    input.advance(1);
    input.reset();
    input.unprepare(a.header);
    input.close();
    // The clock keeps running with no device open: 1 + 100 + 1 ms come to 102 ms, or 4498 frames.
    input.advance(100); // 4410 frames pass unheard

    Buffer b(400);
    OpenWith({&b});
    input.advance(1);
    EXPECT_EQ(input.frame(), 102u * 441 / 10);
    // Buffer b begins at the world frame reached after 101 ms (101 × 44.1 = 4454.1, so 4454), not
    // where buffer a stopped.
    EXPECT_EQ(b.Sample(0, 0), static_cast<std::int16_t>(4454));
}

// The file holds three stereo frames; a 1 ms advance fills 44 frames, so frames 3 to 43 must be
// silence.
TEST_F(SimulatedInputTest, RawSource_GivesTheFileFramesThenSilence) {
    TempDir dir;
    const std::array<std::int16_t, 6> samples{1, -1, 2, -2, 3, -3};
    {
        std::ofstream out(dir / "test", std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), sizeof samples);
    }
    input.setRawSource(dir / "test");
    Buffer a(400);
    OpenWith({&a});
    input.advance(1);
    EXPECT_EQ(a.Sample(2, 0), 3);
    EXPECT_EQ(a.Sample(2, 1), -3);
    EXPECT_EQ(a.Sample(3, 0), 0);
    EXPECT_EQ(a.Sample(43, 1), 0);
}

// After a removal, adding the device back does not restore the open stream; the count reads 0
// until close and 1 after it.
TEST_F(SimulatedInputTest, RemovedDevice_StopsFillingAndCountsNoDeviceUntilClosed) {
    Buffer a(400);
    OpenWith({&a});
    input.removeDevice();
    input.addDevice(); // the open stream has lost it for good
    input.advance(1);
    EXPECT_EQ(a.header.bytesRecorded.load(), 0u);
    EXPECT_EQ(input.deviceCount(), 0u);
    EXPECT_EQ(input.capabilities().formats, 0u);
    input.reset();
    input.unprepare(a.header);
    input.close();
    EXPECT_EQ(input.deviceCount(), 1u);
}

// Each misuse is checked on its own line and each must throw logic_error.
TEST_F(SimulatedInputTest, MisuseThatARealDeviceRefuses_Throws) {
    Buffer a(400), b(400);
    EXPECT_THROW(input.prepare(a.header), std::logic_error); // not open
    OpenWith({&a});
    EXPECT_THROW(input.add(a.header), std::logic_error);       // already queued
    EXPECT_THROW(input.add(b.header), std::logic_error);       // not prepared
    EXPECT_THROW(input.unprepare(a.header), std::logic_error); // still queued
    EXPECT_THROW(input.close(), std::logic_error);             // headers queued
    EXPECT_THROW(input.open(WaveFormat{}), std::logic_error);  // open twice
}

// setOpenResult makes open fail with the chosen code and that code's text. With no devices, open
// gives BadDeviceId and capabilities report an empty product name.
TEST_F(SimulatedInputTest, OpenFailsAsTheTestSaysWithTheCodesText) {
    input.setOpenResult(4);
    input.setErrorText(4, "busy");
    EXPECT_EQ(input.open(WaveFormat{}), 4u);
    EXPECT_EQ(input.errorText(4), "busy");
    EXPECT_FALSE(input.isOpen());
    input.setDeviceCount(0);
    EXPECT_EQ(input.open(WaveFormat{}), SimulatedWaveIn::BadDeviceId);
    EXPECT_EQ(input.capabilities().productName, "");
}

} // namespace
} // namespace tovrik::test
