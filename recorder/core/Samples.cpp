#include "recorder/core/Samples.h"

#include "recorder/core/SampleLanes.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace tovrik {

namespace {

constexpr std::int16_t lowest = std::numeric_limits<std::int16_t>::min();
constexpr std::int16_t highest = std::numeric_limits<std::int16_t>::max();

// The largest and the smallest value each lane holds over whole vectors.
struct LaneExtremes {
    SampleVector Maxima = SampleVector{} + lowest;
    SampleVector Minima = SampleVector{} + highest;

    void Take(SampleVector values) {
        Maxima = values > Maxima ? values : Maxima;
        Minima = values < Minima ? values : Minima;
    }
    void Take(const LaneExtremes& other) {
        Maxima = other.Maxima > Maxima ? other.Maxima : Maxima;
        Minima = other.Minima < Minima ? other.Minima : Minima;
    }
};

// Two vectors a step, each into its own pair of chains: a Block in the cache
// is read faster than one chain of maxima and minima can take it in.
LaneExtremes ExtremesOfLanes(const std::uint8_t* bytes, std::size_t vectors) {
    LaneExtremes even;
    LaneExtremes odd;
    std::size_t v = 0;
    for (; v + 1 < vectors; v += 2) {
        even.Take(LoadVector<SampleVector>(bytes + v * VectorBytes));
        odd.Take(LoadVector<SampleVector>(bytes + (v + 1) * VectorBytes));
    }
    if (v < vectors)
        even.Take(LoadVector<SampleVector>(bytes + v * VectorBytes));
    even.Take(odd);
    return even;
}

} // namespace

BlockExtremes ScanBlockExtremes(const std::uint8_t* block) {
    LaneExtremes lanes = ExtremesOfLanes(block, BlockVectors);
    SampleVector& maxima = lanes.Maxima;
    SampleVector& minima = lanes.Minima;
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

BlockExtremes ExtremesOfEntries(const BlockExtremes* entries, std::size_t count) {
    // Two entries per vector: lanes 0 and 4 hold MaxLeft, 1 and 5 MinLeft, 2
    // and 6 MaxRight, 3 and 7 MinRight. Every lane keeps both its largest and
    // its smallest value; each field takes the one it stands for.
    static_assert(sizeof(BlockExtremes) == 4 * sizeof(std::int16_t));
    static_assert(std::is_trivially_copyable_v<BlockExtremes>);
    constexpr std::size_t entriesPerVector = VectorBytes / sizeof(BlockExtremes);
    const std::size_t vectors = count / entriesPerVector;
    const LaneExtremes lanes =
        ExtremesOfLanes(reinterpret_cast<const std::uint8_t*>(entries), vectors);
    const SampleVector& maxima = lanes.Maxima;
    const SampleVector& minima = lanes.Minima;
    BlockExtremes result{lowest, highest, lowest, highest};
    for (std::size_t lane = 0; lane < VectorSamples; lane += 4) {
        result.MaxLeft = std::max(result.MaxLeft, maxima[lane]);
        result.MinLeft = std::min(result.MinLeft, minima[lane + 1]);
        result.MaxRight = std::max(result.MaxRight, maxima[lane + 2]);
        result.MinRight = std::min(result.MinRight, minima[lane + 3]);
    }
    for (std::size_t e = vectors * entriesPerVector; e < count; ++e) {
        result.MaxLeft = std::max(result.MaxLeft, entries[e].MaxLeft);
        result.MinLeft = std::min(result.MinLeft, entries[e].MinLeft);
        result.MaxRight = std::max(result.MaxRight, entries[e].MaxRight);
        result.MinRight = std::min(result.MinRight, entries[e].MinRight);
    }
    return result;
}

} // namespace tovrik
