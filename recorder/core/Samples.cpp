#include "recorder/core/Samples.h"

#include "recorder/core/SampleLanes.h"

#include <algorithm>
#include <limits>

namespace tovrik {

BlockExtremes ScanBlockExtremes(const std::uint8_t* block) {
    constexpr std::int16_t lowest = std::numeric_limits<std::int16_t>::min();
    constexpr std::int16_t highest = std::numeric_limits<std::int16_t>::max();
    SampleVector maxima = SampleVector{} + lowest;
    SampleVector minima = SampleVector{} + highest;
    for (std::size_t v = 0; v < BlockVectors; ++v) {
        const SampleVector samples = LoadSamples(block + v * VectorBytes);
        maxima = samples > maxima ? samples : maxima;
        minima = samples < minima ? samples : minima;
    }
    for (std::size_t lane = 0; lane < TailSamples; ++lane) {
        const std::int16_t sample = ReadSample(block + TailOffset + 2 * lane);
        maxima[lane] = std::max(maxima[lane], sample);
        minima[lane] = std::min(minima[lane], sample);
    }
    BlockExtremes extremes{lowest, highest, lowest, highest};
    for (std::size_t lane = 0; lane < VectorSamples; lane += 2) {
        extremes.MaxLeft = std::max(extremes.MaxLeft, maxima[lane]);
        extremes.MinLeft = std::min(extremes.MinLeft, minima[lane]);
        extremes.MaxRight = std::max(extremes.MaxRight, maxima[lane + 1]);
        extremes.MinRight = std::min(extremes.MinRight, minima[lane + 1]);
    }
    return extremes;
}

} // namespace tovrik
