// Tests of the extremes over a run of peak-table entries.

#include "recorder/core/Samples.h"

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

} // namespace
} // namespace tovrik
