// The per-Block analysis (unit Operations): DC correction, extremes, means and
// clip state of a Block, and the DC-offset measurement. Used by the capture
// engine and the recorder window; the found-recording scan, playback and the
// editor use the extremes scan alone (ScanBlockExtremes, Samples.h).
#pragma once

#include "recorder/core/Samples.h"
#include "recorder/core/global.h"

#include <cstdint>

namespace tovrik {

// Functions of one Block of interleaved stereo frames (BlockBytes bytes):
// they return their results and keep nothing.

struct BlockMeans {
    double Left = 0.0;
    double Right = 0.0;
};

// Whether a channel holds a full-scale sample (32767 or -32768).
struct BlockClips {
    bool Left = false;
    bool Right = false;
};

BlockMeans MeansOf(const std::uint8_t* block);
BlockClips ClipsOf(const BlockExtremes& extremes);
// Subtracts the offsets, of which only the low 16 bits count, from every
// sample in place, saturating at the 16-bit limits.
void SubtractDcOffsets(std::uint8_t* block, std::int32_t offsetLeft, std::int32_t offsetRight);

// The capture engine's procedures over those functions: they analyse the
// given Block and keep the results in the recorder's measurement values.

// Counts the clip holds down and sets them for a channel whose raw samples
// clip, then subtracts DcOffsetLeft/Right from the Block in place.
void CorrectBlock(SharedState& state, std::uint8_t* block);
// MeanLeft/Right of the Block.
void MeasureBlockMeans(SharedState& state, const std::uint8_t* block);
// PeakLeft..TroughRight: the extremes of the Block.
void ScanBlockPeaks(SharedState& state, const std::uint8_t* block);
// ScanBlockPeaks, then, only while a recording runs, stores the extremes in the
// BlockPeakTables at the given Block number (ignored past the end of the
// tables).
void StoreBlockPeaks(SharedState& state, const std::uint8_t* block, std::uint32_t blockNumber);

// DC measurement: one history entry per capture tick, the averages every
// 500 ms, and the reduction taken when the user asks for it.
void StoreDcHistory(SharedState& state);
void UpdateDcAverages(SharedState& state);
void ApplyDcReduction(SharedState& state);

} // namespace tovrik
