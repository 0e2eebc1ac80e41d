/*
 * Turns a range of document Blocks into runs of the capture and edit files by walking the level's
 * segment rows in order. Each non-empty segment is clipped to the range, and the first clipped
 * Block is mapped to its Block and byte offset in the file that segment points into.
 */
#include "recorder/editor/DocumentRuns.h"

#include "recorder/core/global.h"

#include <algorithm>

namespace tovrik {

std::vector<SourceRun> RunsOfRange(const Level& level, std::uint32_t from, std::uint32_t to,
                                   const RunSources& sources) {
    std::vector<SourceRun> runs;
    // Rows are read from index 1 through SegCount. Their order is the order of the returned runs.
    for (int row = 1; row <= level.SegCount; ++row) {
        const Segment& segment = level.Rows[row];
        if (segment.SegLength == 0)
            continue;
        // 64-bit: the last Block of a segment may lie at the top of the range.
        const std::uint64_t start = segment.SegStart;
        const std::uint64_t end = start + segment.SegLength - 1;
        // A segment that ends before `from` or starts after `to` gives no run.
        if (end < from || start > to)
            continue;
        const std::uint64_t first = std::max<std::uint64_t>(start, from);
        const std::uint64_t last = std::min<std::uint64_t>(end, to);
        // Source Blocks count from 1, so the byte offset is (sourceBlock - 1) * BlockBytes. For
        // example, a segment starting at 10 with length 5 and source 100, with the range 12..20,
        // gives first 12, last 14, sourceBlock 102, a run of 3 Blocks and an offset of 101 *
        // BlockBytes.
        const std::uint64_t sourceBlock = segment.SegSource + (first - start);
        runs.push_back({segment.SegInCapture ? sources.Capture : sources.Edit,
                        segment.SegInCapture ? sources.CaptureName : sources.EditName,
                        static_cast<std::uint32_t>(first),
                        static_cast<std::uint32_t>(last - first + 1),
                        static_cast<std::int64_t>(sourceBlock - 1) * BlockBytes});
    }
    return runs;
}

} // namespace tovrik
