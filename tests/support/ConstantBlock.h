// A Block of constant samples, for analysis, effect and writer tests.
#pragma once

#include "recorder/core/Samples.h"
#include "recorder/core/global.h"

#include <cstdint>
#include <vector>

namespace tovrik::test {

// One Block in which every left sample is `left` and every right one `right`.
inline std::vector<std::uint8_t> ConstantBlock(std::int16_t left, std::int16_t right) {
    std::vector<std::uint8_t> block(BlockBytes);
    for (std::uint32_t frame = 0; frame < FramesPerBlock; ++frame) {
        WriteSample(block.data() + 4 * frame, left);
        WriteSample(block.data() + 4 * frame + 2, right);
    }
    return block;
}

} // namespace tovrik::test
