#include "recorder/capture/Operations.h"

#include "recorder/core/Samples.h"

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
std::int16_t SubtractOffset(std::int16_t sample, std::int32_t offset) {
    const std::int32_t corrected = sample - static_cast<std::int16_t>(offset);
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

void CorrectBlock(SharedState& state) {
    CountDown(state.ClipHoldLeft);
    CountDown(state.ClipHoldRight);

    std::int16_t rawMaxLeft = SampleMin, rawMinLeft = SampleMax;
    std::int16_t rawMaxRight = SampleMin, rawMinRight = SampleMax;
    std::uint8_t* frame =
        state.CaptureBuffer.data() + static_cast<std::size_t>(state.AnalysisSlot) * BlockBytes;
    for (std::uint32_t i = 0; i < FramesPerBlock; ++i, frame += 4) {
        const std::int16_t left = ReadSample(frame);
        const std::int16_t right = ReadSample(frame + 2);
        rawMaxLeft = std::max(rawMaxLeft, left);
        rawMinLeft = std::min(rawMinLeft, left);
        rawMaxRight = std::max(rawMaxRight, right);
        rawMinRight = std::min(rawMinRight, right);
        state.SamplesLeft[i] = SubtractOffset(left, state.DcOffsetLeft);
        state.SamplesRight[i] = SubtractOffset(right, state.DcOffsetRight);
        WriteSample(frame, state.SamplesLeft[i]);
        WriteSample(frame + 2, state.SamplesRight[i]);
    }

    // Clipping is judged on the raw samples, before the offset is removed.
    if (rawMaxLeft == SampleMax || rawMinLeft == SampleMin)
        state.ClipHoldLeft = ClipHoldTicks;
    if (rawMaxRight == SampleMax || rawMinRight == SampleMin)
        state.ClipHoldRight = ClipHoldTicks;
}

void MeasureBlockMeans(SharedState& state) {
    double sumLeft = 0.0, sumRight = 0.0;
    for (std::uint32_t i = 0; i < FramesPerBlock; ++i) {
        sumLeft += state.SamplesLeft[i];
        sumRight += state.SamplesRight[i];
    }
    state.MeanLeft = sumLeft / FramesPerBlock;
    state.MeanRight = sumRight / FramesPerBlock;
}

void ScanBlockPeaks(SharedState& state) {
    std::int16_t peakLeft = SampleMin, troughLeft = SampleMax;
    std::int16_t peakRight = SampleMin, troughRight = SampleMax;
    for (std::uint32_t i = 0; i < FramesPerBlock; ++i) {
        peakLeft = std::max(peakLeft, state.SamplesLeft[i]);
        troughLeft = std::min(troughLeft, state.SamplesLeft[i]);
        peakRight = std::max(peakRight, state.SamplesRight[i]);
        troughRight = std::min(troughRight, state.SamplesRight[i]);
    }
    state.PeakLeft = peakLeft;
    state.TroughLeft = troughLeft;
    state.PeakRight = peakRight;
    state.TroughRight = troughRight;
}

void StoreBlockPeaks(SharedState& state, std::uint32_t blockNumber) {
    ScanBlockPeaks(state);
    // Monitoring restarts the Block numbers with every open; storing then
    // would overwrite the overview of the recording just made.
    PeakTables& tables = state.BlockPeakTables;
    if (!state.IsRecording || blockNumber >= tables.maxLeft.size())
        return;
    tables.maxLeft[blockNumber] = state.PeakLeft;
    tables.minLeft[blockNumber] = state.TroughLeft;
    tables.maxRight[blockNumber] = state.PeakRight;
    tables.minRight[blockNumber] = state.TroughRight;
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
