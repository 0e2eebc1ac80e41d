#include "recorder/editor/SegmentTable.h"

namespace tovrik {

void SegmentTable::BuildLevelZero(std::uint32_t lengthBlocks, bool loopMode,
                                  std::uint32_t blocksShown) {
    EditLevel = 0;
    TopLevel = 0;
    Level& level = Segments[0];
    level = Level{};
    level.LevelLength = lengthBlocks;
    if (loopMode && blocksShown < lengthBlocks) {
        const std::uint32_t oldest = lengthBlocks - blocksShown;
        level.Rows[1] = Segment{1, oldest, blocksShown + 1, true};
        level.Rows[2] = Segment{1 + oldest, blocksShown, 1, true};
        level.SegCount = 2;
    } else {
        level.Rows[1] = Segment{1, lengthBlocks, 1, true};
        level.SegCount = 1;
    }
}

std::optional<BlockSource> SegmentTable::Locate(std::uint32_t block) const {
    const Level& level = Current();
    for (int row = 1; row <= level.SegCount && row <= MaxSegments; ++row) {
        const Segment& segment = level.Rows[row];
        if (segment.SegLength == 0 || block < segment.SegStart)
            continue;
        if (block - segment.SegStart < segment.SegLength)
            return BlockSource{segment.SegSource + (block - segment.SegStart),
                               segment.SegInCapture};
    }
    return std::nullopt;
}

} // namespace tovrik
