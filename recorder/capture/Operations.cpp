#include "recorder/capture/Operations.h"

#include "recorder/core/SampleLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tovrik {
namespace {

constexpr std::int32_t ClipHoldTicks = 30;
constexpr std::int32_t SampleMin = -32768;
constexpr std::int32_t SampleMax = 32767;

// Subtracts the offset, of which only the low 16 bits count, and saturates:
// a wrapped sample would turn a full negative peak into a full positive one.
std::int16_t SubtractOffset(std::int16_t sample, std::int16_t offset) {
    const std::int32_t corrected = sample - offset;
    return static_cast<std::int16_t>(std::clamp(corrected, SampleMin, SampleMax));
}

void CountDown(std::int32_t& clipHold) {
    if (clipHold > 0)
        --clipHold;
}

struct NonZeroEntries {
    std::int32_t Sum = 0;
    std::int32_t Count = 0;
};

NonZeroEntries SumNonZero(const std::array<std::int32_t, DcHistorySize + 1>& history) {
    NonZeroEntries entries;
    for (std::size_t i = 1; i <= DcHistorySize; ++i) {
        if (history[i] != 0) {
            entries.Sum += history[i];
            ++entries.Count;
        }
    }
    return entries;
}

} // namespace

BlockMeans MeansOf(const std::uint8_t* block) {
    // Integer sums are exact (at most 4410 x 32768 per channel), so the means
    // are what a double sum gives.
    FrameVector sumsLeft{}, sumsRight{};
    for (std::size_t v = 0; v < BlockVectors; ++v) {
        const FrameVector frames = LoadVector<FrameVector>(block + v * VectorBytes);
        sumsLeft += LeftSamples(frames);
        sumsRight += RightSamples(frames);
    }
    std::int64_t sumLeft = 0, sumRight = 0;
    for (std::size_t lane = 0; lane < VectorSamples / 2; ++lane) {
        sumLeft += sumsLeft[lane];
        sumRight += sumsRight[lane];
    }
    for (std::size_t lane = 0; lane < TailSamples; lane += 2) {
        sumLeft += ReadSample(block + TailOffset + 2 * lane);
        sumRight += ReadSample(block + TailOffset + 2 * lane + 2);
    }
    return {static_cast<double>(sumLeft) / FramesPerBlock,
            static_cast<double>(sumRight) / FramesPerBlock};
}

BlockClips ClipsOf(const BlockExtremes& extremes) {
    return {extremes.MaxLeft == SampleMax || extremes.MinLeft == SampleMin,
            extremes.MaxRight == SampleMax || extremes.MinRight == SampleMin};
}

void SubtractDcOffsets(std::uint8_t* block, std::int32_t offsetLeft, std::int32_t offsetRight) {
    const auto left = static_cast<std::int16_t>(offsetLeft);
    const auto right = static_cast<std::int16_t>(offsetRight);
    if (left == 0 && right == 0)
        return;
    const auto saturate = [](FrameVector samples) {
        const FrameVector lowest = FrameVector{} + SampleMin;
        const FrameVector highest = FrameVector{} + SampleMax;
        samples = samples < lowest ? lowest : samples;
        return samples > highest ? highest : samples;
    };
    for (std::size_t v = 0; v < BlockVectors; ++v) {
        std::uint8_t* bytes = block + v * VectorBytes;
        const FrameVector frames = LoadVector<FrameVector>(bytes);
        StoreFrames(bytes, JoinFrames(saturate(LeftSamples(frames) - left),
                                      saturate(RightSamples(frames) - right)));
    }
    for (std::size_t lane = 0; lane < TailSamples; ++lane) {
        std::uint8_t* bytes = block + TailOffset + 2 * lane;
        WriteSample(bytes, SubtractOffset(ReadSample(bytes), lane % 2 == 0 ? left : right));
    }
}

void CorrectBlock(SharedState& state, std::uint8_t* block) {
    CountDown(state.ClipHoldLeft);
    CountDown(state.ClipHoldRight);
    // Clipping is judged on the raw samples, before the offset is removed.
    const BlockClips clips = ClipsOf(ScanBlockExtremes(block));
    if (clips.Left)
        state.ClipHoldLeft = ClipHoldTicks;
    if (clips.Right)
        state.ClipHoldRight = ClipHoldTicks;
    SubtractDcOffsets(block, state.DcOffsetLeft, state.DcOffsetRight);
}

void MeasureBlockMeans(SharedState& state, const std::uint8_t* block) {
    const BlockMeans means = MeansOf(block);
    state.MeanLeft = means.Left;
    state.MeanRight = means.Right;
}

void ScanBlockPeaks(SharedState& state, const std::uint8_t* block) {
    const BlockExtremes extremes = ScanBlockExtremes(block);
    state.PeakLeft = extremes.MaxLeft;
    state.TroughLeft = extremes.MinLeft;
    state.PeakRight = extremes.MaxRight;
    state.TroughRight = extremes.MinRight;
}

void StoreBlockPeaks(SharedState& state, const std::uint8_t* block, std::uint32_t blockNumber) {
    ScanBlockPeaks(state, block);
    // Monitoring restarts the Block numbers with every open; storing then
    // would overwrite the overview of the recording just made.
    PeakTables& tables = state.BlockPeakTables;
    if (!state.Recorder.IsRecording() || blockNumber >= tables.size())
        return;
    tables[blockNumber] = {state.PeakLeft, state.TroughLeft, state.PeakRight, state.TroughRight};
}

void StoreDcHistory(SharedState& state) {
    state.DcHistoryPos = state.DcHistoryPos % static_cast<std::int32_t>(DcHistorySize) + 1;
    state.DcHistoryLeft[static_cast<std::size_t>(state.DcHistoryPos)] =
        RoundHalfEven(state.MeanLeft);
    state.DcHistoryRight[static_cast<std::size_t>(state.DcHistoryPos)] =
        RoundHalfEven(state.MeanRight);
}

void UpdateDcAverages(SharedState& state) {
    const NonZeroEntries left = SumNonZero(state.DcHistoryLeft);
    const NonZeroEntries right = SumNonZero(state.DcHistoryRight);
    if (left.Count != 0)
        state.DcAverageLeft = static_cast<double>(left.Sum) / left.Count;
    if (right.Count != 0)
        state.DcAverageRight = static_cast<double>(right.Sum) / right.Count;
}

void ApplyDcReduction(SharedState& state) {
    const NonZeroEntries left = SumNonZero(state.DcHistoryLeft);
    const NonZeroEntries right = SumNonZero(state.DcHistoryRight);
    if (left.Count != 0)
        state.DcOffsetLeft = RoundHalfEven(static_cast<double>(left.Sum) / left.Count);
    if (right.Count != 0)
        state.DcOffsetRight = RoundHalfEven(static_cast<double>(right.Sum) / right.Count);
    state.DcHistoryLeft.fill(0);
    state.DcHistoryRight.fill(0);
    // The averages restart with the histories: when the reduction removes
    // the offset exactly, every new entry is 0 and counts as empty, and the
    // meter must then show no offset rather than the one just removed.
    state.DcAverageLeft = 0.0;
    state.DcAverageRight = 0.0;
}

} // namespace tovrik
