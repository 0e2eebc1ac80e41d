// A Block as the lossy encoders take it. Used by the Vorbis and Opus writers.
#pragma once

#include <cstdint>
#include <vector>

namespace tovrik {

// The Block's 4410 frames as floats in -1..1 into `frames`: both channels
// interleaved, or for mono the mean of the two, so that nothing of either
// channel is lost.
void FloatFramesOfBlock(const std::uint8_t* block, std::uint16_t channels,
                        std::vector<float>& frames);

} // namespace tovrik
