// Tests of the extremes of a Block's samples and over a run of peak-table
// entries.

#include "recorder/core/Samples.h"
#include "recorder/core/global.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovrik {
namespace {

// Runs of quiet entries in which one entry at a time holds the loudest value
// of each field: the run is read several entries per step, with a tail, and
// every field must still find its own extreme wherever it lies.
TEST(ExtremesOfEntries, FindEachFieldsExtremeAtAnyPositionAndRunLength) {
    const BlockExtremes quiet{10, -10, 20, -20};
    const BlockExtremes loud{30000, -31000, 32767, -32768};
    for (const std::size_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 512u, 515u}) {
        for (std::size_t at = 0; at < count; ++at) {
            SCOPED_TRACE(testing::Message() << at << " of " << count);
            // Each field's extreme in a different entry, so that fields of
            // neighbouring entries cannot stand in for one another.
            std::vector<BlockExtremes> entries(count, quiet);
            entries[at].MaxLeft = loud.MaxLeft;
            entries[(at + 1) % count].MinLeft = loud.MinLeft;
            entries[(at + 2) % count].MaxRight = loud.MaxRight;
            entries[(at + 3) % count].MinRight = loud.MinRight;

            ASSERT_EQ(ExtremesOfEntries(entries.data(), count), loud);
        }
    }
}

TEST(ExtremesOfEntries, OfOneEntry_AreThatEntryEvenWhenItsFieldsAreOutOfOrder) {
    const BlockExtremes odd{-5, 7, -32768, 32767};
    EXPECT_EQ(ExtremesOfEntries(&odd, 1), odd);
}

// One Block of quiet samples in which each channel's extremes lie at the
// given frames: the scan reads several vectors a step and a tail after them,
// and must find an extreme wherever it lies.
TEST(ScanBlockExtremes, FindEachChannelsExtremesAtAnyFrame) {
    const std::uint32_t last = FramesPerBlock - 1;
    // Frames in the first vector, in vectors taken by either step, in the
    // last whole vector and in the tail after the whole vectors.
    for (const std::uint32_t at : {0u, 3u, 4u, 9u, 2201u, last - 5, last - 2, last - 1, last}) {
        SCOPED_TRACE(at);
        std::vector<std::uint8_t> block(BlockBytes);
        for (std::uint32_t f = 0; f < FramesPerBlock; ++f) {
            WriteSample(block.data() + 4 * f, static_cast<std::int16_t>(f % 7));
            WriteSample(block.data() + 4 * f + 2, static_cast<std::int16_t>(-(f % 5)));
        }
        // Each extreme at another frame, so that neither channel nor
        // neighbouring frames can stand in for one another.
        const auto frame = [&](std::uint32_t k) {
            return block.data() + 4 * ((at + k) % FramesPerBlock);
        };
        WriteSample(frame(0), 30000);
        WriteSample(frame(1), -31000);
        WriteSample(frame(2) + 2, 32767);
        WriteSample(frame(3) + 2, -32768);

        EXPECT_EQ(ScanBlockExtremes(block.data()), (BlockExtremes{30000, -31000, 32767, -32768}));
    }
}

} // namespace
} // namespace tovrik
