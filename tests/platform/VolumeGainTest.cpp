// Tests of the output volume gain.

#include "recorder/platform/VolumeGain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tovrik {
namespace {

// The expected values match sample times volume over 65535, cut toward zero. 20000 at 32768 gives
// 10000.15, so 10000. -32768 at 32768 gives -16384.25, so -16384. 30000 at 6553 gives 2999.8, so
// 2999. Full scale 65535 leaves every sample as it is.
TEST(ScaleSample, MultipliesByTheChannelVolumeOverFullScale) {
    const struct {
        std::int16_t sample;
        std::uint16_t volume;
        std::int16_t expected;
    } cases[] = {
        {32767, 65535, 32767}, {-32768, 65535, -32768}, {12345, 65535, 12345},
        {-1, 65535, -1},       {32767, 0, 0},           {-32768, 0, 0},
        {20000, 32768, 10000}, {-20000, 32768, -10000}, {-32768, 32768, -16384},
        {32767, 32768, 16383}, {1, 65534, 0},           {-1, 65534, 0},
        {30000, 6553, 2999},   {-30000, 6553, -2999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleSample(c.sample, c.volume), c.expected)
            << c.sample << " at volume " << c.volume;
}

// Copies the samples as raw bytes in host order, left and right interleaved, as applyVolume reads
// them.
std::vector<char> stereoFrames(const std::vector<std::int16_t>& samples) {
    std::vector<char> bytes(samples.size() * sizeof(std::int16_t));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// The low 16 bits of the volume scale the left sample and the high 16 bits the right: 0x0000FFFF
// keeps the left at full level and silences the right.
TEST(ApplyVolume, ScalesTheLeftChannelByTheLowHalfAndTheRightByTheHighHalf) {
    const struct {
        std::uint32_t volume;
        std::vector<std::int16_t> expected;
    } cases[] = {
        {0xFFFFFFFFu, {20000, -12000, -32768, 32767}},
        {0x80008000u, {10000, -6000, -16384, 16383}},
        {0x0000FFFFu, {20000, 0, -32768, 0}},
        {0xFFFF0000u, {0, -12000, 0, 32767}},
        {0x00000000u, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<char> frames = stereoFrames({20000, -12000, -32768, 32767});
        // The 2 counts stereo frames, so all four samples are scaled.
        applyVolume(frames.data(), 2, c.volume);
        EXPECT_EQ(frames, stereoFrames(c.expected)) << std::hex << c.volume;
    }
}

TEST(ApplyVolume, TouchesOnlyTheFramesItIsGiven) {
    std::vector<char> frames = stereoFrames({100, 100, 100, 100});
    // One frame is two samples, so only the first frame is silenced and the second keeps its 100s.
    applyVolume(frames.data(), 1, 0);
    EXPECT_EQ(frames, stereoFrames({0, 0, 100, 100}));
}

} // namespace
} // namespace tovrik
