// The capture file's Blocks in recorded order.
#include "recorder/core/CaptureOrder.h"

namespace tovrik {

std::vector<CaptureSpan> CaptureOrder(std::uint32_t lengthBlocks, bool loopMode,
                                      std::uint32_t blocksShown) {
    if (loopMode && blocksShown < lengthBlocks)
        return {{blocksShown + 1, lengthBlocks - blocksShown}, {1, blocksShown}};
    return {{1, lengthBlocks}};
}

} // namespace tovrik
