// The per-Block analysis (unit Operations): DC correction, extremes, means and
// clip holds of a Block. Used by the capture engine, the recorder window and
// the found-recording scan.
#pragma once

#include "recorder/core/global.h"

namespace tovrik {

// Per-Block sample routines. They work on the shared state; which capture
// buffer they work on is given by AnalysisSlot.

// Splits the Block of AnalysisSlot into SamplesLeft/Right with the DC offsets
// subtracted (saturating at the 16-bit limits), writes the corrected samples
// back in place and updates the clip holds (judged on the raw samples).
void CorrectBlock(SharedState& state);
// MeanLeft/Right of SamplesLeft/Right.
void MeasureBlockMeans(SharedState& state);
// Extremes of SamplesLeft/Right into PeakLeft..TroughRight.
void ScanBlockPeaks(SharedState& state);
// ScanBlockPeaks, then, only while a recording runs, stores the extremes in the
// BlockPeakTables at the given Block number (ignored past the end of the
// tables).
void StoreBlockPeaks(SharedState& state, std::uint32_t blockNumber);

// DC measurement: one history entry per capture tick, the averages every
// 500 ms, and the reduction taken when the user asks for it.
void StoreDcHistory(SharedState& state);
void UpdateDcAverages(SharedState& state);
void ApplyDcReduction(SharedState& state);

} // namespace tovrik
