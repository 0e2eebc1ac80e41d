/*
 * Converts between handle positions and packed two-channel volumes. Press stores where a drag
 * began, and each Move offsets that start by the pointer's travel.
 */
#include "recorder/editor/VolumeSlider.h"

#include "recorder/core/global.h"

#include <algorithm>

namespace tovrik {

VolumeSlider::VolumeSlider(int trackLeft, int trackWidth, int handleWidth)
    : trackLeft_(trackLeft), travel_(trackWidth - handleWidth),
      volumeScale_(VolumeScaleOf(trackWidth, handleWidth)) {}

int VolumeSlider::HandleLeftFor(std::uint32_t volume) const {
    // With travel 100, the scale is 655.35, so volume 0xFFFF0000 takes 65535 / 655.35 = 100 pixels
    // past trackLeft_.
    const float position = static_cast<float>(volume >> 16) / volumeScale_;
    return static_cast<int>(RoundHalfEven(position)) + trackLeft_;
}

void VolumeSlider::Press(int screenX, int handleLeft) {
    VolumeDragStartX = screenX;
    VolumeDragStartLeft = handleLeft;
}

std::optional<int> VolumeSlider::Move(int screenX) const {
    const int left = VolumeDragStartLeft + (screenX - VolumeDragStartX);
    if (left < trackLeft_ || left > trackLeft_ + travel_)
        return std::nullopt;
    return left;
}

int VolumeSlider::MovedBy(int handleLeft, int pixels) const {
    return std::clamp(handleLeft + pixels, trackLeft_, trackLeft_ + travel_);
}

std::uint32_t VolumeSlider::VolumeAt(int handleLeft) const {
    const float position = static_cast<float>(handleLeft - trackLeft_);
    const auto v = static_cast<std::uint32_t>(RoundHalfEven(position * volumeScale_));
    // The same 16-bit value fills both halves: a handle 25 pixels in gives 16384, packed as
    // 0x40004000.
    return v + 65536u * v;
}

} // namespace tovrik
