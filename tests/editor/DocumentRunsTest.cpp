// Tests of turning a document range into runs of source files.

#include "recorder/editor/DocumentRuns.h"
#include "recorder/core/global.h"
#include "tests/support/CountingStream.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

// Capture Blocks 1..5, Edit.raw Blocks 1..3, capture Blocks 10..14.
Level ThreeSegments() {
    // Rows are indexed from 1, and each gives the document start Block, the length in Blocks, the
    // first source Block and whether the source is the capture file. The three rows cover document
    // Blocks 1..13 with no gap.
    Level level;
    level.Rows[1] = {1, 5, 1, true};
    level.Rows[2] = {6, 3, 1, false};
    level.Rows[3] = {9, 5, 10, true};
    level.SegCount = 3;
    level.LevelLength = 13;
    return level;
}

struct RunsCase {
    std::uint32_t from, to;
    std::vector<SourceRun> expected;
};

TEST(DocumentRuns, GiveOneRunPerOverlappedSegmentInDocumentOrder) {
    test::MemoryStream capture;
    test::MemoryStream edit;
    const RunSources sources{&capture, "Tovrik.raw", &edit, "Edit.raw"};
    const auto inCapture = [&](std::uint32_t first, std::uint32_t blocks, std::int64_t block) {
        // A run's Offset is the byte offset of its first source Block, so Block 1 is at 0 and
        // Block 10 is at 9 * BlockBytes.
        return SourceRun{&capture, "Tovrik.raw", first, blocks, (block - 1) * BlockBytes};
    };
    const auto inEdit = [&](std::uint32_t first, std::uint32_t blocks, std::int64_t block) {
        return SourceRun{&edit, "Edit.raw", first, blocks, (block - 1) * BlockBytes};
    };
    // For 4..10: document Blocks 4-5 are capture Blocks 4-5, 6-8 are all three Edit.raw Blocks,
    // and 9-10 are capture Blocks 10-11. The range 12..20 is cut to 12-13, which are capture
    // Blocks 13-14. The range 14..20 lies wholly past Block 13, so it gives no run.
    const RunsCase cases[] = {
        {2, 3, {inCapture(2, 2, 2)}},
        {4, 10, {inCapture(4, 2, 4), inEdit(6, 3, 1), inCapture(9, 2, 10)}},
        {1, 13, {inCapture(1, 5, 1), inEdit(6, 3, 1), inCapture(9, 5, 10)}},
        {12, 20, {inCapture(12, 2, 13)}}, // past the end: only what exists
        {14, 20, {}},
    };
    for (const RunsCase& c : cases)
        EXPECT_EQ(RunsOfRange(ThreeSegments(), c.from, c.to, sources), c.expected)
            << c.from << ".." << c.to;
}

TEST(DocumentRuns, ReachPastFourGigabytesOfCaptureFile) {
    Level level;
    level.Rows[1] = {1, 360000, 1, true};
    level.SegCount = 1;
    // 300000..360000 covers 60001 Blocks counting both ends. The offset (300000 - 1) * BlockBytes
    // lies past four gigabytes. Empty sources still give the run.
    const auto runs = RunsOfRange(level, 300000, 360000, {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Offset, std::int64_t{299999} * BlockBytes);
    EXPECT_EQ(runs[0].Blocks, 60001u);
}

} // namespace
} // namespace tovrik
