// The order in which the capture file's Blocks were recorded, oldest first.
// Used by the editor's level 0 and by the recorder window's Save As, so that
// both start a wrapped loop recording at its oldest audio.
#pragma once

#include <cstdint>
#include <vector>

namespace tovrik {

// Consecutive Blocks of the capture file, numbered from 1.
struct CaptureSpan {
    std::uint32_t FirstBlock = 1;
    std::uint32_t Blocks = 0;
    bool operator==(const CaptureSpan&) const = default;
};

// The capture file of lengthBlocks Blocks in recorded order. After a loop
// recording has wrapped (loop mode and blocksShown < lengthBlocks) that is
// Blocks blocksShown + 1 to the end, then 1 to blocksShown (no Blocks when the
// ring wrapped at its end); otherwise the file as it lies, one span (of no
// Blocks for an empty file).
std::vector<CaptureSpan> CaptureOrder(std::uint32_t lengthBlocks, bool loopMode,
                                      std::uint32_t blocksShown);

} // namespace tovrik
