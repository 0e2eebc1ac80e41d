// The playback volume slider's arithmetic. Used by TFormEdit and its view.
#pragma once

#include <cstdint>
#include <optional>

namespace tovrik {

// Volume units per pixel of handle travel along a track.
inline float VolumeScaleOf(int trackWidth, int handleWidth) {
    return 65535.0f / static_cast<float>(trackWidth - handleWidth);
}

// The playback volume slider: a handle dragged along a track. Handle
// positions 0..(track width - handle width) map linearly onto 0..65535; the
// one value is used for both channels.
class VolumeSlider {
public:
    VolumeSlider(int trackLeft, int trackWidth, int handleWidth);

    // Where the handle shows a device volume: the right channel's (high 16
    // bits) value sets it.
    int HandleLeftFor(std::uint32_t volume) const;

    // A press on the handle at screen x; the drag follows from there.
    void Press(int screenX, int handleLeft);
    // The handle's new left for a move to screen x, or empty when the move
    // would carry it past either end of the track (it then stays put).
    std::optional<int> Move(int screenX) const;
    // The handle's left moved by `pixels` from `handleLeft` (the keys move it
    // so), stopping at either end of the track.
    int MovedBy(int handleLeft, int pixels) const;
    // The device volume for a handle at `handleLeft`: both channels alike.
    std::uint32_t VolumeAt(int handleLeft) const;

private:
    int trackLeft_;
    int travel_;
    float volumeScale_;
    int VolumeDragStartX = 0;
    int VolumeDragStartLeft = 0;
};

} // namespace tovrik
