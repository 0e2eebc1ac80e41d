// Tests of the playback volume slider's arithmetic.

#include "recorder/editor/VolumeSlider.h"

#include "recorder/platform/WaveOut.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

// The editor's track: 105 pixels at x 17 with a 9-pixel handle, so the
// handle travels over positions 0..96.
constexpr int TrackLeft = 17;
VolumeSlider EditorSlider() {
    return VolumeSlider(TrackLeft, 105, 9);
}

// The expected values are position × 65535 / 96 rounded to nearest: 1 gives 682.66, so 683; 48
// gives 32767.5, so 32768; 95 gives 64852.03, so 64852. The test packs each one into both 16-bit
// halves of the volume.
TEST(VolumeSlider, HandlePositionsMapOntoTheFullRangeForBothChannels) {
    const VolumeSlider slider = EditorSlider();
    struct Case {
        int position;
        std::uint32_t channel;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 683}, Case{48, 32768}, Case{95, 64852}, Case{96, 65535}})
        EXPECT_EQ(slider.VolumeAt(TrackLeft + c.position), c.channel + 65536u * c.channel)
            << "position " << c.position;
}

// Only the high 16 bits place the handle. 32768 << 16 maps to 32768 × 96 / 65535 ≈ 48.0, and
// 0xFFFF in the low half alone leaves the handle at 0.
TEST(VolumeSlider, HandleFollowsTheRightChannelOfTheDeviceVolume) {
    const VolumeSlider slider = EditorSlider();
    EXPECT_EQ(slider.HandleLeftFor(FullVolume), TrackLeft + 96);
    EXPECT_EQ(slider.HandleLeftFor(0x0000FFFFu), TrackLeft) << "left channel alone";
    EXPECT_EQ(slider.HandleLeftFor(32768u << 16), TrackLeft + 48);
    EXPECT_EQ(slider.HandleLeftFor(slider.VolumeAt(TrackLeft + 30)), TrackLeft + 30);
}

TEST(VolumeSlider, DragMovesWithTheMouseAndStopsAtTheLastPlaceInsideTheTrack) {
    VolumeSlider slider = EditorSlider();
    // The press is at mouse x 500 with the handle at 90, and each Move shifts the handle by the
    // mouse's offset from 500. So 507 asks for 97 and 409 asks for −1, and both lie outside 0..96.
    slider.Press(500, TrackLeft + 90);
    EXPECT_EQ(slider.Move(503), TrackLeft + 93);
    EXPECT_EQ(slider.Move(506), TrackLeft + 96);
    EXPECT_EQ(slider.Move(507), std::nullopt) << "one pixel past the right end";
    EXPECT_EQ(slider.Move(410), TrackLeft + 0);
    EXPECT_EQ(slider.Move(409), std::nullopt) << "one pixel past the left end";
}

} // namespace
} // namespace tovrik
