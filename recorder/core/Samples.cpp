#include "recorder/core/Samples.h"

#include "recorder/core/global.h"

#include <algorithm>
#include <limits>

namespace tovrik {

BlockExtremes ScanBlockExtremes(const std::uint8_t* block) {
    std::int16_t maxLeft = std::numeric_limits<std::int16_t>::min();
    std::int16_t minLeft = std::numeric_limits<std::int16_t>::max();
    std::int16_t maxRight = maxLeft;
    std::int16_t minRight = minLeft;
    for (std::uint32_t frame = 0; frame < FramesPerBlock; ++frame) {
        const std::int16_t left = ReadSample(block + 4 * frame);
        const std::int16_t right = ReadSample(block + 4 * frame + 2);
        maxLeft = std::max(maxLeft, left);
        minLeft = std::min(minLeft, left);
        maxRight = std::max(maxRight, right);
        minRight = std::min(minRight, right);
    }
    return {maxLeft, minLeft, maxRight, minRight};
}

} // namespace tovrik
