// Loading the raw recording "test" found in the work folder as the capture
// source, with its cached or scanned peak tables, and a recording kept from
// an earlier run as the recording. Used by the dialog TFormInfo.
#pragma once

#include "recorder/core/MessagePacer.h"
#include "recorder/core/global.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tovrik {

// A raw recording named "test" in the work folder (TestFileName), loaded as
// the capture source in place of the one just captured. Its per-Block
// extremes come from the cache file Tovrik.spv (SpvFileName) when the cache
// matches the file's length, otherwise from a scan that then rewrites the
// cache.
class FoundRecording {
public:
    // `clock` paces the progress calls of a scan.
    explicit FoundRecording(SharedState& state,
                            MessageClock clock = &std::chrono::steady_clock::now);

    // Makes "test" the capture source: AudioStream, CaptureFileName,
    // LengthBlocks, CapturedBlocks and the BlockPeakTables. During a scan,
    // ProgressPercent rises to 100 and `progress` runs every MessageInterval
    // and after the last Block.
    // Throws FileError when "test" cannot be opened or read or the cache
    // cannot be read or written; the state is then unchanged.
    void Load(const std::function<void()>& progress);
    // Whether "test" is the capture source now.
    bool Loaded() const { return loaded_; }
    // Makes the capture file that Load replaced the capture source again, as
    // it was, with its peak tables; nothing when nothing was loaded. Throws
    // FileError when it cannot be opened; there is then no capture stream.
    void ReturnToCaptureFile();

private:
    SharedState& state_;
    MessageClock clock_;
    bool loaded_ = false;
    std::string captureFileName_;
    std::uint32_t capturedBlocks_ = 0;
    PeakTables capturePeaks_;
};

// Makes a capture file kept from an earlier run (a recovered recording) the
// current recording, read only: AudioStream, CaptureFileName, LengthBlocks,
// CapturedBlocks, BlocksShown, LoopWrapped and the BlockPeakTables. A last
// partial Block is left out. The peaks are scanned from the file with
// ProgressPercent and `progress` as for "test", paced by `clock`; Tovrik.spv
// belongs to "test" and is neither read nor written. Throws FileError; the
// state is then unchanged.
void LoadRecoveredRecording(SharedState& state, const std::string& path,
                            const std::function<void()>& progress,
                            MessageClock clock = &std::chrono::steady_clock::now);

// Writes the BlockPeakTables of Blocks 1..LengthBlocks to SpvFileName: per
// Block the largest and smallest left, then right sample, as 16-bit values.
// Throws FileError.
void WriteSpvFile(const SharedState& state);

} // namespace tovrik
