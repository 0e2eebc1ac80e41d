/*
 * Unpacks a stereo 16-bit Block into floats, resizing `frames` to match the channel count and
 * overwriting it whole on each call.
 */
#include "recorder/export/FloatFrames.h"

#include "recorder/core/global.h"

#include <cstring>

namespace tovrik {

void FloatFramesOfBlock(const std::uint8_t* block, std::uint16_t channels,
                        std::vector<float>& frames) {
    frames.resize(std::size_t{FramesPerBlock} * channels);
    for (std::uint32_t f = 0; f < FramesPerBlock; ++f) {
        std::int16_t left = 0;
        std::int16_t right = 0;
        std::memcpy(&left, block + 4 * f, 2);
        std::memcpy(&right, block + 4 * f + 2, 2);
        if (channels == 1) {
            // The sum spans -65536..65534, so dividing by 65536 keeps the mean within -1..1.
            frames[f] = (left + right) / 65536.0f;
        } else {
            frames[2 * f] = left / 32768.0f;
            frames[2 * f + 1] = right / 32768.0f;
        }
    }
}

} // namespace tovrik
