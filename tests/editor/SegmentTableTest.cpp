// Tests of the segment table: level 0, splices, row limits and locating a
// Block.

#include "recorder/editor/SegmentTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {

// Readable failure messages; static so that other test files may print the
// same types their own way.
static void PrintTo(const Segment& segment, std::ostream* out) {
    *out << "{" << segment.SegStart << ", " << segment.SegLength << ", " << segment.SegSource
         << ", " << (segment.SegInCapture ? "capture" : "edit") << "}";
}

// gtest's printer picks up these PrintTo overloads by argument-dependent lookup, so a failing
// comparison prints a BlockSource as "capture 301" or "edit 7" rather than raw bytes.
static void PrintTo(const BlockSource& source, std::ostream* out) {
    *out << (source.InCapture ? "capture " : "edit ") << source.Block;
}

namespace {

struct LevelZeroCase {
    std::string name;
    std::uint32_t lengthBlocks;
    bool loopMode;
    // The cases show this split only in loop mode: with 300 shown of 1800 kept, the oldest audio
    // is capture Block 301. It is ignored when continuous, and when it is 0 the split leaves an
    // empty second row.
    std::uint32_t blocksShown;
    std::vector<Segment> rows;
};

class LevelZero : public testing::TestWithParam<LevelZeroCase> {};

// Each case lists rows 1..n of level 0 and expects a fresh table with the current and top level
// both at 0.
TEST_P(LevelZero, DescribesTheCaptureFromItsOldestAudio) {
    const LevelZeroCase& c = GetParam();
    SegmentTable table;
    table.BuildLevelZero(c.lengthBlocks, c.loopMode, c.blocksShown);

    const Level& level = table.Segments[0];
    // Asserted before the loop so a wrong count stops the test before rows the level does not hold
    // are compared.
    ASSERT_EQ(level.SegCount, static_cast<std::int16_t>(c.rows.size()));
    for (std::size_t row = 0; row < c.rows.size(); ++row)
        EXPECT_EQ(level.Rows[row + 1], c.rows[row]) << "row " << row + 1;
    EXPECT_EQ(level.LevelLength, c.lengthBlocks);
    EXPECT_EQ(table.EditLevel, 0);
    EXPECT_EQ(table.TopLevel, 0);
}

// Traced for LoopAfterWrap: 1800 kept and 300 shown gives capture 301..1800 at document Blocks
// 1..1500, then capture 1..300 at 1501..1800. Empty still yields one row, of length 0.
INSTANTIATE_TEST_SUITE_P(
    Captures, LevelZero,
    testing::Values(
        LevelZeroCase{"Continuous", 100, false, 0, {{1, 100, 1, true}}},
        LevelZeroCase{"ContinuousIgnoresBlocksShown", 100, false, 30, {{1, 100, 1, true}}},
        LevelZeroCase{
            "LoopAfterWrap", 1800, true, 300, {{1, 1500, 301, true}, {1501, 300, 1, true}}},
        LevelZeroCase{"LoopWithoutWrap", 600, true, 600, {{1, 600, 1, true}}},
        LevelZeroCase{"LoopShowingMoreThanKept", 600, true, 620, {{1, 600, 1, true}}},
        LevelZeroCase{
            "LoopWrappedAtTheRingEnd", 1800, true, 0, {{1, 1800, 1, true}, {1801, 0, 1, true}}},
        LevelZeroCase{"Empty", 0, false, 0, {{1, 0, 1, true}}}),
    [](const testing::TestParamInfo<LevelZeroCase>& info) { return info.param.name; });

// The second build must reset the counters, drop the old second row and clear the selection, even
// though the earlier build held more rows.
TEST(SegmentTableLevelZero, RebuildingDropsTheRowsAndLevelOfTheLastOpening) {
    SegmentTable table;
    table.BuildLevelZero(1800, true, 300);
    table.Segments[0].LevelSelStart = 5;
    table.EditLevel = 3;
    table.TopLevel = 4;

    table.BuildLevelZero(100, false, 0);

    EXPECT_EQ(table.EditLevel, 0);
    EXPECT_EQ(table.TopLevel, 0);
    EXPECT_EQ(table.Segments[0].SegCount, 1);
    EXPECT_EQ(table.Segments[0].Rows[2], Segment{});
    EXPECT_EQ(table.Segments[0].LevelSelStart, 0u);
    // The continuous build holds 100 Blocks, so Block 101 must be past the end.
    EXPECT_EQ(table.Locate(101), std::nullopt);
}

struct LocateCase {
    std::string name;
    std::uint32_t block;
    // std::nullopt means the Block is not held by the current level.
    std::optional<BlockSource> source;
};

// A level of the current edit: a 0-length row first and between the others,
// then capture Blocks 301..1800, Edit.raw Blocks 7..9, capture Blocks 1..300.
class LocateOnEditedLevel : public testing::TestWithParam<LocateCase> {
protected:
    // Level 1 is written by hand and made current by setting EditLevel and TopLevel directly, not
    // through Push, so Locate is exercised on its own.
    LocateOnEditedLevel() {
        table.BuildLevelZero(1800, true, 300);
        table.EditLevel = 1;
        table.TopLevel = 1;
        Level& level = table.Segments[1];
        level.Rows[1] = {1, 0, 77, true};
        level.Rows[2] = {1, 1500, 301, true};
        level.Rows[3] = {1501, 0, 50, false};
        level.Rows[4] = {1501, 3, 7, false};
        level.Rows[5] = {1504, 300, 1, true};
        level.SegCount = 5;
        // 0 + 1500 + 0 + 3 + 300 = 1803 Blocks.
        level.LevelLength = 1803;
    }
    SegmentTable table;
};

TEST_P(LocateOnEditedLevel, FindsTheSourceBlock) {
    EXPECT_EQ(table.Locate(GetParam().block), GetParam().source);
}

// Traced: Block 1500 lies in the row from 1 with source 301, so it reads 301 + 1499 = 1800. Block
// 1504 is the first of the row starting at 1504, so it reads source 1. Blocks 0, 1804 and the
// largest uint32 fall outside every row.
INSTANTIATE_TEST_SUITE_P(
    Blocks, LocateOnEditedLevel,
    testing::Values(LocateCase{"FirstBlockSkipsTheEmptyRow", 1, BlockSource{301, true}},
                    LocateCase{"LastOfFirstRun", 1500, BlockSource{1800, true}},
                    LocateCase{"FirstOfEditRunSkipsTheEmptyRow", 1501, BlockSource{7, false}},
                    LocateCase{"LastOfEditRun", 1503, BlockSource{9, false}},
                    LocateCase{"FirstOfLastRun", 1504, BlockSource{1, true}},
                    LocateCase{"LastBlock", 1803, BlockSource{300, true}},
                    LocateCase{"PastTheLastSegment", 1804, std::nullopt},
                    LocateCase{"BlockZero", 0, std::nullopt},
                    LocateCase{"LargestBlockNumber", std::numeric_limits<std::uint32_t>::max(),
                               std::nullopt}),
    [](const testing::TestParamInfo<LocateCase>& info) { return info.param.name; });

struct RunCase {
    std::string name;
    std::vector<Segment> rows; // rows 1..n of the current level
};

// Locating rising Blocks run by run finds what Locate finds for each.
class RunFromLevel : public testing::TestWithParam<RunCase> {};

TEST_P(RunFromLevel, EveryBlockOfARunIsWhereLocateFindsIt) {
    SegmentTable table;
    Level& level = table.Segments[0];
    const std::vector<Segment>& rows = GetParam().rows;
    // Only the rows and the count are set; LevelLength stays unset, so RunFrom and Locate are
    // compared against the rows alone.
    std::copy(rows.begin(), rows.end(), level.Rows.begin() + 1);
    level.SegCount = static_cast<std::int16_t>(rows.size());

    // 2100 reaches past the end of every case's rows except the one that runs to 0xFFFFFFFF, and
    // Block 0 is included as a Block no level holds.
    for (std::uint32_t block = 0; block <= 2100; ++block) {
        // A run starts at the asked Block and ends at Last; every Block in it must read its source
        // offset from the run's first source.
        const std::optional<LocatedRun> run = table.RunFrom(block);
        ASSERT_EQ(run.has_value(), table.Locate(block).has_value()) << block;
        if (!run)
            continue;
        ASSERT_EQ(run->First, block);
        ASSERT_GE(run->Last, block);
        // Capping the walk at 2100 keeps it finite where Last is the largest uint32, since b <=
        // Last could never turn false there.
        for (std::uint32_t b = block; b <= std::min<std::uint32_t>(run->Last, 2100); ++b) {
            // Block b lies b - block Blocks into the run, so its source is the run's first source
            // plus that offset, in the same file.
            const BlockSource expected{run->Source.Block + (b - block), run->Source.InCapture};
            ASSERT_EQ(table.Locate(b), expected) << "run from " << block << ", Block " << b;
            ASSERT_EQ(run->At(b), expected) << "run from " << block << ", Block " << b;
        }
    }
}

// LaterRowFirst and OverlappingRows break the usual row order, so only agreement between RunFrom
// and Locate is checked, not which row wins.
INSTANTIATE_TEST_SUITE_P(
    Levels, RunFromLevel,
    testing::Values(RunCase{"EditedWithEmptyRows",
                            {{1, 0, 77, true},
                             {1, 1500, 301, true},
                             {1501, 0, 50, false},
                             {1501, 3, 7, false},
                             {1504, 300, 1, true}}},
                    RunCase{"LaterRowFirst", {{1001, 500, 1, false}, {1, 1200, 1, true}}},
                    RunCase{"OverlappingRows", {{1, 800, 1, true}, {500, 1000, 900, false}}},
                    RunCase{"ReachesPastTheLargestBlock", {{2, 0xFFFFFFFFu, 1, true}}}),
    [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// Level 1 holds only 10 Blocks; level 0 holds 100 from capture Block 1.
TEST(SegmentTableLocate, ReadsOnlyTheCurrentLevel) {
    SegmentTable table;
    table.BuildLevelZero(100, false, 0);
    table.Segments[1].Rows[1] = {1, 10, 5, false};
    table.Segments[1].SegCount = 1;
    table.TopLevel = 1;

    table.EditLevel = 1;
    EXPECT_EQ(table.Locate(50), std::nullopt);
    // Block 2 is one Block into the row whose source is 5, so it reads 6.
    EXPECT_EQ(table.Locate(2), (BlockSource{6, false}));

    // Moving EditLevel alone switches which level Locate reads; level 0 still maps Block 50 to
    // capture 50.
    table.EditLevel = 0; // Undo
    EXPECT_EQ(table.Locate(50), (BlockSource{50, true}));
}

TEST(SegmentTableLocate, ALevelWithoutSegmentsHoldsNoBlock) {
    SegmentTable table;
    table.BuildLevelZero(100, false, 0);
    // A negative count is treated like 0: no row is read.
    for (const std::int16_t count : {std::int16_t{0}, std::int16_t{-1}}) {
        table.Segments[0].SegCount = count;
        EXPECT_EQ(table.Locate(1), std::nullopt) << "SegCount " << count;
    }
}

TEST(SegmentTableLocate, ASegmentReachingTheLargestBlockNumberDoesNotWrapAround) {
    SegmentTable table;
    const std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
    // The row covers the last two uint32 Blocks; start plus length is 2^32, which wraps to 0 in
    // uint32. Block 1 is checked to stay outside the row.
    table.Segments[0].Rows[1] = {last - 1, 2, 1, true};
    table.Segments[0].SegCount = 1;

    // The largest Block is one into the row, so it reads source 1 + 1 = 2.
    EXPECT_EQ(table.Locate(last), (BlockSource{2, true}));
    EXPECT_EQ(table.Locate(1), std::nullopt);
}

// Names for the InCapture flags: true for the capture, false for Edit.raw.
constexpr bool Capture = true;
constexpr bool Edit = false;

// A table whose current level 0 holds `rows`, with the length they add up to.
SegmentTable TableOver(const std::vector<Segment>& rows) {
    SegmentTable table;
    Level& level = table.Segments[0];
    for (std::size_t row = 0; row < rows.size(); ++row)
        level.Rows[row + 1] = rows[row];
    level.SegCount = static_cast<std::int16_t>(rows.size());
    // The 0u seed makes the sum uint32 like LevelLength; empty rows add nothing.
    level.LevelLength = std::accumulate(
        rows.begin(), rows.end(), 0u,
        [](std::uint32_t sum, const Segment& segment) { return sum + segment.SegLength; });
    return table;
}

// The reference document: one source per document Block, built from the rows
// one Block at a time.
std::vector<BlockSource> BlocksOf(const std::vector<Segment>& rows) {
    // Each row adds SegLength entries, so an empty row adds none and the vector's size is the
    // document length.
    std::vector<BlockSource> blocks;
    for (const Segment& segment : rows)
        for (std::uint32_t offset = 0; offset < segment.SegLength; ++offset)
            blocks.push_back(BlockSource{segment.SegSource + offset, segment.SegInCapture});
    return blocks;
}

std::vector<Segment> RowsOf(const Level& level) {
    // max clamps a negative SegCount to zero rows, so the range is never reversed.
    return {level.Rows.begin() + 1, level.Rows.begin() + 1 + std::max<int>(level.SegCount, 0)};
}

// `level` pushed onto `table` reads back, Block by Block through Locate, as
// `expected`, and holds no Block past its end; it keeps the invariants of a
// level (first row at 1, each row where the previous one ends, the length the
// sum of the rows) and carries no selection.
testing::AssertionResult ReadsBackAs(SegmentTable table, const Level& level,
                                     const std::vector<BlockSource>& expected) {
    // The first row must start at Block 1, and each next row where the previous one ends. An empty
    // row leaves prevEnd as is, so several rows may share a start.
    std::uint32_t prevEnd = 1;
    for (const Segment& segment : RowsOf(level)) {
        if (segment.SegStart != prevEnd)
            return testing::AssertionFailure()
                   << "a row starts at " << segment.SegStart << " instead of " << prevEnd;
        prevEnd = segment.SegStart + segment.SegLength;
    }
    // With no rows prevEnd stays 1, so an empty level must have length 0.
    if (level.LevelLength != prevEnd - 1)
        return testing::AssertionFailure()
               << "LevelLength " << level.LevelLength << ", rows end at " << prevEnd - 1;
    if (level.LevelSelStart != 0 || level.LevelSelEnd != 0)
        return testing::AssertionFailure() << "the built level carries a selection";
    if (level.LevelLength != expected.size())
        return testing::AssertionFailure()
               << "LevelLength " << level.LevelLength << ", expected " << expected.size();

    // The table was taken by value, so this push leaves the caller's table unchanged and every
    // splice in a loop starts from the same level.
    table.Push(level);
    for (std::uint32_t block = 1; block <= expected.size(); ++block) {
        const std::optional<BlockSource> source = table.Locate(block);
        if (source != expected[block - 1])
            return testing::AssertionFailure()
                   << "Block " << block << " reads " << testing::PrintToString(source)
                   << ", expected " << testing::PrintToString(expected[block - 1]);
    }
    // Two Blocks past the end are probed, as a level may carry an empty row that starts one past
    // its last Block.
    for (const std::uint32_t past : {level.LevelLength + 1, level.LevelLength + 2})
        if (table.Locate(past))
            return testing::AssertionFailure() << "Block " << past << " past the end is held";
    return testing::AssertionSuccess();
}

// The documents the splices start from.
struct Document {
    std::string name;
    std::vector<Segment> rows;
};

// Segments of length 1, empty rows at the start, in the middle and at the
// end, runs from both files: 12 Blocks.
std::vector<Segment> Patchwork() {
    return {
        {1, 3, 301, Capture}, // Blocks 1..3
        {4, 1, 9, Edit},      // Block 4
        {5, 0, 50, Edit},     // empty
        {5, 4, 20, Capture},  // Blocks 5..8
        {9, 1, 1, Capture},   // Block 9
        {10, 3, 40, Edit},    // Blocks 10..12
        {13, 0, 5, Capture},  // empty
    };
}

std::vector<Document> Documents() {
    // Their lengths are 20, 16, 12 and 7 Blocks.
    return {{"OneSegment", {{1, 20, 1, Capture}}},
            {"WrappedLoop", {{1, 6, 11, Capture}, {7, 10, 1, Capture}}},
            {"Patchwork", Patchwork()},
            {"EmptyFirstRow", {{1, 0, 77, Capture}, {1, 5, 3, Edit}, {6, 2, 100, Capture}}}};
}

// The reference operations on the Block-per-Block document.

std::vector<BlockSource> ErasedReference(std::vector<BlockSource> blocks, std::uint32_t first,
                                         std::uint32_t last) {
    // A selection may end one Block past the document, so the end is clamped; erasing indices
    // first - 1 up to end removes Blocks first..end inclusive.
    const std::size_t end = std::min<std::size_t>(last, blocks.size());
    // When first lies past the clamped end nothing is erased.
    if (first <= end)
        blocks.erase(blocks.begin() + (first - 1), blocks.begin() + end);
    return blocks;
}

std::vector<BlockSource> InsertedReference(std::vector<BlockSource> blocks, std::uint32_t after,
                                           std::uint32_t count, std::uint32_t editSource) {
    // Only a Block the document holds is an insertion point; 0 and anything past the end append.
    // Example: after 50 of 100 puts the run at index 50, ahead of Block 51.
    const bool held = after >= 1 && after <= blocks.size();
    const std::size_t at = held ? after : blocks.size();
    std::vector<BlockSource> run;
    for (std::uint32_t offset = 0; offset < count; ++offset)
        run.push_back(BlockSource{editSource + offset, Edit});
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
    return blocks;
}

std::vector<BlockSource> ProcessedReference(std::vector<BlockSource> blocks, std::uint32_t first,
                                            std::uint32_t last, std::uint32_t editBefore) {
    // Block first gets Edit.raw editBefore + 1, the next one more; Blocks past the end are left as
    // they are.
    for (std::uint32_t block = first; block <= last && block <= blocks.size(); ++block)
        blocks[block - 1] = BlockSource{editBefore + (block - first) + 1, Edit};
    return blocks;
}

// Every selection first..last with first < last that starts within the
// document and ends at most one Block past it.
std::vector<std::pair<std::uint32_t, std::uint32_t>> SelectionsOf(std::uint32_t length) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> selections;
    // For a length of 0 there are no selections; for 12 there are 12 + 11 + ... + 1 = 78.
    for (std::uint32_t first = 1; first <= length; ++first)
        for (std::uint32_t last = first + 1; last <= length + 1; ++last)
            selections.emplace_back(first, last);
    return selections;
}

TEST(SegmentTableSplices, EveryEffectSelectionServesExactlyTheSelectedBlocksFromEditRaw) {
    constexpr std::uint32_t editBefore = 7;
    for (const Document& document : Documents()) {
        const SegmentTable table = TableOver(document.rows);
        const std::vector<BlockSource> blocks = BlocksOf(document.rows);
        // Each splice is built from the same unchanged table, so the selections do not affect one
        // another.
        for (const auto& [first, last] : SelectionsOf(table.Current().LevelLength)) {
            SCOPED_TRACE(document.name + " " + std::to_string(first) + ".." + std::to_string(last));
            // With editBefore 7, the first selected Block must read Edit.raw 8.
            const std::optional<Level> level = table.Processed(first, last, editBefore);
            ASSERT_TRUE(level.has_value());
            EXPECT_TRUE(
                ReadsBackAs(table, *level, ProcessedReference(blocks, first, last, editBefore)));
            // At most two rows are added, one for each end of the selection that falls inside a
            // row and splits it.
            EXPECT_LE(level->SegCount, table.Current().SegCount + 2);
        }
    }
}

TEST(SegmentTableSplices, EveryDeletionLeavesTheOtherBlocksInOrder) {
    for (const Document& document : Documents()) {
        const SegmentTable table = TableOver(document.rows);
        const std::vector<BlockSource> blocks = BlocksOf(document.rows);
        for (const auto& [first, last] : SelectionsOf(table.Current().LevelLength)) {
            SCOPED_TRACE(document.name + " " + std::to_string(first) + ".." + std::to_string(last));
            const std::optional<Level> level = table.Deleted(first, last);
            ASSERT_TRUE(level.has_value());
            EXPECT_TRUE(ReadsBackAs(table, *level, ErasedReference(blocks, first, last)));
            // At most one row is added: a selection inside one row leaves its head and its tail.
            EXPECT_LE(level->SegCount, table.Current().SegCount + 1);
        }
    }
}

TEST(SegmentTableSplices, EveryInsertionPointPutsTheRunAfterItsBlockOrAtTheEnd) {
    constexpr std::uint32_t editSource = 31;
    for (const Document& document : Documents()) {
        const SegmentTable table = TableOver(document.rows);
        const std::vector<BlockSource> blocks = BlocksOf(document.rows);
        const std::uint32_t length = table.Current().LevelLength;
        // after runs from 0 to length + 2 so that 0 and two points past the end, none held, are
        // tried as well as every held Block.
        for (std::uint32_t after = 0; after <= length + 2; ++after) {
            const bool held = after >= 1 && after <= length;
            // A held Block is its own insertion point; otherwise the run goes after the last
            // Block.
            EXPECT_EQ(table.InsertionPoint(after), held ? after : length) << after;
            // A count of 0 is tried too; it still builds the rows a splice builds, with an empty
            // Edit.raw row.
            for (const std::uint32_t count : {0u, 1u, 3u}) {
                SCOPED_TRACE(document.name + " after " + std::to_string(after) + ", " +
                             std::to_string(count) + " Blocks");
                const std::optional<Level> level = table.Inserted(after, count, editSource);
                ASSERT_TRUE(level.has_value());
                EXPECT_TRUE(ReadsBackAs(table, *level,
                                        InsertedReference(blocks, after, count, editSource)));
                // Inside the document the new run and the rest of the divided row are both added,
                // the rest possibly empty; at the end only the run is added.
                EXPECT_EQ(level->SegCount, table.Current().SegCount + (held ? 2 : 1));
            }
        }
    }
}

// One splice with the exact rows it must give, empty rows included.
struct SpliceCase {
    std::string name;
    std::vector<Segment> before;
    // Builds the new level from the table without changing the table.
    std::function<std::optional<Level>(const SegmentTable&)> splice;
    // The Block-per-Block result the new level must read back as.
    std::function<std::vector<BlockSource>(const std::vector<BlockSource>&)> reference;
    // The exact rows expected, empty rows included, which ReadsBackAs does not check.
    std::vector<Segment> rows;
};

// Prints only the name, as the case holds std::function members that cannot be printed usefully.
void PrintTo(const SpliceCase& c, std::ostream* out) {
    *out << c.name;
}

class SpliceRows : public testing::TestWithParam<SpliceCase> {};

TEST_P(SpliceRows, BuildsTheExpectedRowsAndDocument) {
    const SpliceCase& c = GetParam();
    const SegmentTable table = TableOver(c.before);

    const std::optional<Level> level = c.splice(table);

    ASSERT_TRUE(level.has_value());
    // Checks the exact rows before checking what the document reads as.
    EXPECT_EQ(RowsOf(*level), c.rows);
    EXPECT_TRUE(ReadsBackAs(table, *level, c.reference(BlocksOf(c.before))));
}

// Case names become the test names, so each must be unique and contain only letters, digits and
// underscores.
std::string SpliceName(const testing::TestParamInfo<SpliceCase>& info) {
    return info.param.name;
}

SpliceCase EffectCase(std::string name, std::vector<Segment> before, std::uint32_t first,
                      std::uint32_t last, std::vector<Segment> rows) {
    constexpr std::uint32_t editBefore = 7; // Edit.raw Blocks N + 1 = 8 on are the new ones
    return {std::move(name), std::move(before),
            [=](const SegmentTable& table) { return table.Processed(first, last, editBefore); },
            [=](const std::vector<BlockSource>& blocks) {
                return ProcessedReference(blocks, first, last, editBefore);
            },
            std::move(rows)};
}

SpliceCase DeleteCase(std::string name, std::vector<Segment> before, std::uint32_t first,
                      std::uint32_t last, std::vector<Segment> rows) {
    return {std::move(name), std::move(before),
            [=](const SegmentTable& table) { return table.Deleted(first, last); },
            [=](const std::vector<BlockSource>& blocks) {
                return ErasedReference(blocks, first, last);
            },
            std::move(rows)};
}

SpliceCase InsertCase(std::string name, std::vector<Segment> before, std::uint32_t after,
                      std::uint32_t count, std::vector<Segment> rows) {
    // The inserted run reads Edit.raw 8 onward.
    constexpr std::uint32_t editSource = 8;
    return {std::move(name), std::move(before),
            [=](const SegmentTable& table) { return table.Inserted(after, count, editSource); },
            [=](const std::vector<BlockSource>& blocks) {
                return InsertedReference(blocks, after, count, editSource);
            },
            std::move(rows)};
}

// Each case names the effect-table rows its segments fall into; together they
// use all thirteen.
INSTANTIATE_TEST_SUITE_P(
    Effect, SpliceRows,
    testing::Values(EffectCase("Before_EqualsTheSelection_After", Patchwork(), 5, 8,
                               {{1, 3, 301, Capture},
                                {4, 1, 9, Edit},
                                {5, 0, 50, Edit},
                                {5, 4, 8, Edit},
                                {9, 1, 1, Capture},
                                {10, 3, 40, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("StartsAtAEndsInside_InsideEmptyRow_Inside_StartsOnBOfLengthOne",
                               Patchwork(), 4, 9,
                               {{1, 3, 301, Capture},
                                {4, 1, 8, Edit},
                                {5, 0, 9, Edit},
                                {5, 4, 9, Edit},
                                {9, 1, 13, Edit},
                                {10, 0, 2, Capture},
                                {10, 3, 40, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("HoldsAEndsInside_Inside_StartsInsideReachesPastB", Patchwork(), 6,
                               11,
                               {{1, 3, 301, Capture},
                                {4, 1, 9, Edit},
                                {5, 0, 50, Edit},
                                {5, 1, 20, Capture},
                                {6, 3, 8, Edit},
                                {9, 1, 11, Edit},
                                {10, 2, 12, Edit},
                                {12, 1, 42, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("EndsOnA_Inside_StartsOnB", Patchwork(), 8, 10,
                               {{1, 3, 301, Capture},
                                {4, 1, 9, Edit},
                                {5, 0, 50, Edit},
                                {5, 3, 20, Capture},
                                {8, 1, 8, Edit},
                                {9, 1, 9, Edit},
                                {10, 1, 10, Edit},
                                {11, 2, 41, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("StartsAtAReachesPastB", Patchwork(), 5, 6,
                               {{1, 3, 301, Capture},
                                {4, 1, 9, Edit},
                                {5, 0, 50, Edit},
                                {5, 2, 8, Edit},
                                {7, 2, 22, Capture},
                                {9, 1, 1, Capture},
                                {10, 3, 40, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("HoldsAEndsOnB", Patchwork(), 2, 3,
                               {{1, 1, 301, Capture},
                                {2, 2, 8, Edit},
                                {4, 1, 9, Edit},
                                {5, 0, 50, Edit},
                                {5, 4, 20, Capture},
                                {9, 1, 1, Capture},
                                {10, 3, 40, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("HoldsTheWholeSelection", {{1, 20, 1, Capture}}, 5, 8,
                               {{1, 4, 1, Capture}, {5, 4, 8, Edit}, {9, 12, 9, Capture}}),
                    EffectCase("EndsOnA_Inside_StartsInsideEndsOnB", Patchwork(), 3, 8,
                               {{1, 2, 301, Capture},
                                {3, 1, 8, Edit},
                                {4, 1, 9, Edit},
                                {5, 0, 10, Edit},
                                {5, 4, 10, Edit},
                                {9, 1, 1, Capture},
                                {10, 3, 40, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("OneBlockPastTheEndIsNotMapped", Patchwork(), 11, 13,
                               {{1, 3, 301, Capture},
                                {4, 1, 9, Edit},
                                {5, 0, 50, Edit},
                                {5, 4, 20, Capture},
                                {9, 1, 1, Capture},
                                {10, 1, 40, Edit},
                                {11, 2, 8, Edit},
                                {13, 0, 10, Edit}}),
                    EffectCase("WholeDocumentCrossingEverySegment", Patchwork(), 1, 12,
                               {{1, 3, 8, Edit},
                                {4, 1, 11, Edit},
                                {5, 0, 12, Edit},
                                {5, 4, 12, Edit},
                                {9, 1, 16, Edit},
                                {10, 3, 17, Edit},
                                {13, 0, 5, Capture}}),
                    EffectCase("AfterAPasteAtTheEnd",
                               {{1, 100, 1, Capture}, {101, 10, 1, Edit}, {111, 0, 101, Capture}},
                               101, 111,
                               {{1, 100, 1, Capture}, {101, 10, 8, Edit}, {111, 0, 18, Edit}})),
    SpliceName);

// Traced for MiddleOfOneSegmentGivesHeadAndTail: deleting 40..60 keeps 1..39, then the 40 Blocks
// after 60, with source 61, start at 40. HeadAndTailOfDifferentSegments shows empty rows inside
// the selection dropped while the trailing empty row moves to Block 4, and ToOnePastTheEnd shows
// the trailing empty row at 13 dropped with the selection.
INSTANTIATE_TEST_SUITE_P(
    Delete, SpliceRows,
    testing::Values(
        DeleteCase("FirstTenOfOneHundred", {{1, 100, 1, Capture}}, 1, 10, {{1, 90, 11, Capture}}),
        DeleteCase("MiddleOfOneSegmentGivesHeadAndTail", {{1, 100, 1, Capture}}, 40, 60,
                   {{1, 39, 1, Capture}, {40, 40, 61, Capture}}),
        DeleteCase("LastTenOfOneHundred", {{1, 100, 1, Capture}}, 91, 100, {{1, 90, 1, Capture}}),
        DeleteCase("WholeDocumentLeavesNoRows", {{1, 100, 1, Capture}}, 1, 100, {}),
        DeleteCase("WholeWrappedDocumentLeavesNoRows", {{1, 6, 11, Capture}, {7, 10, 1, Capture}},
                   1, 16, {}),
        DeleteCase("HeadAndTailOfDifferentSegments", Patchwork(), 2, 10,
                   {{1, 1, 301, Capture}, {2, 2, 41, Edit}, {4, 0, 5, Capture}}),
        DeleteCase("ToOnePastTheEnd", Patchwork(), 11, 13,
                   {{1, 3, 301, Capture},
                    {4, 1, 9, Edit},
                    {5, 0, 50, Edit},
                    {5, 4, 20, Capture},
                    {9, 1, 1, Capture},
                    {10, 1, 40, Edit}}),
        DeleteCase("SegmentsOfLengthOne", Patchwork(), 4, 9,
                   {{1, 3, 301, Capture}, {4, 3, 40, Edit}, {7, 0, 5, Capture}})),
    SpliceName);

// Traced for AfterTheLastBlockOfASegmentStoresAnEmptyRest: after Block 3, the run of 2 from
// Edit.raw 8 starts at 4, and the rest of the first row stays as an empty row at 6 with source 301
// + 3 = 304. OnePastTheEndGoesAtTheEnd, not held, gets no rest row, unlike
// AfterTheLastBlockOfTheDocument.
INSTANTIATE_TEST_SUITE_P(
    Insert, SpliceRows,
    testing::Values(InsertCase("TenAfterBlockFiftyOfOneHundred", {{1, 100, 1, Capture}}, 50, 10,
                               {{1, 50, 1, Capture}, {51, 10, 8, Edit}, {61, 50, 51, Capture}}),
                    InsertCase("AfterTheLastBlockOfASegmentStoresAnEmptyRest", Patchwork(), 3, 2,
                               {{1, 3, 301, Capture},
                                {4, 2, 8, Edit},
                                {6, 0, 304, Capture},
                                {6, 1, 9, Edit},
                                {7, 0, 50, Edit},
                                {7, 4, 20, Capture},
                                {11, 1, 1, Capture},
                                {12, 3, 40, Edit},
                                {15, 0, 5, Capture}}),
                    InsertCase("AfterTheLastBlockOfTheDocument", {{1, 100, 1, Capture}}, 100, 10,
                               {{1, 100, 1, Capture}, {101, 10, 8, Edit}, {111, 0, 101, Capture}}),
                    InsertCase("NothingToInsertKeepsTheDocument", {{1, 100, 1, Capture}}, 50, 0,
                               {{1, 50, 1, Capture}, {51, 0, 8, Edit}, {51, 50, 51, Capture}}),
                    InsertCase("EmptyDocumentWithAnEmptyRow", {{1, 0, 1, Capture}}, 0, 5,
                               {{1, 0, 1, Capture}, {1, 5, 8, Edit}}),
                    InsertCase("EmptyDocumentWithoutRows", {}, 1, 5, {{1, 5, 8, Edit}}),
                    InsertCase("OnePastTheEndGoesAtTheEnd", {{1, 100, 1, Capture}}, 101, 10,
                               {{1, 100, 1, Capture}, {101, 10, 8, Edit}}),
                    InsertCase("BlockZeroGoesAtTheEnd", {{1, 6, 11, Capture}, {7, 10, 1, Capture}},
                               0, 2, {{1, 6, 11, Capture}, {7, 10, 1, Capture}, {17, 2, 8, Edit}})),
    SpliceName);

// A document of `rows` rows: rows - 1 single Blocks, then a run of four Blocks
// that a splice inside it divides.
SegmentTable TableOfRows(int rows) {
    // Row r holds document Block r, so the rows - 1 single Blocks end at rows - 1 and the
    // four-Block run starts at Block rows; SegCount equals rows.
    std::vector<Segment> segments;
    for (std::uint32_t row = 1; row < static_cast<std::uint32_t>(rows); ++row)
        segments.push_back(Segment{row, 1, row, Capture});
    const auto runStart = static_cast<std::uint32_t>(rows);
    segments.push_back(Segment{runStart, 4, 500, Capture});
    return TableOver(segments);
}

struct RowLimitCase {
    std::string name;
    int rowsBefore;
    // The splice inside the last run, which starts at document Block `runStart`.
    std::function<std::optional<Level>(const SegmentTable&, std::uint32_t runStart)> splice;
    bool accepted;
};

void PrintTo(const RowLimitCase& c, std::ostream* out) {
    *out << c.name;
}

class RowLimit : public testing::TestWithParam<RowLimitCase> {};

TEST_P(RowLimit, RefusesALevelOfMoreThanOneHundredRows) {
    const RowLimitCase& c = GetParam();
    const SegmentTable table = TableOfRows(c.rowsBefore);

    // runStart equals rowsBefore because the single Blocks fill Blocks 1..rows - 1.
    const std::optional<Level> level = c.splice(table, static_cast<std::uint32_t>(c.rowsBefore));

    ASSERT_EQ(level.has_value(), c.accepted);
    if (level) {
        // Each accepted case lands exactly on MaxSegments; one row more is refused.
        EXPECT_EQ(level->SegCount, MaxSegments);
    }
}

// Removes the run's middle two Blocks, leaving a head and a tail: one row more.
const auto DeleteInsideTheRun = [](const SegmentTable& table, std::uint32_t runStart) {
    return table.Deleted(runStart + 1, runStart + 2);
};
// After the run's second Block: the new run plus the run's rest, two rows more.
const auto InsertInsideTheRun = [](const SegmentTable& table, std::uint32_t runStart) {
    return table.Inserted(runStart + 1, 3, 1);
};
// Ten past the run's first Block lies beyond the document's rows + 3 Blocks, so the run is
// appended: one row more.
const auto InsertPastTheEnd = [](const SegmentTable& table, std::uint32_t runStart) {
    return table.Inserted(runStart + 10, 3, 1);
};
// Replaces the run's middle two Blocks: head, new run and tail, two rows more.
const auto ProcessInsideTheRun = [](const SegmentTable& table, std::uint32_t runStart) {
    return table.Processed(runStart + 1, runStart + 2, 0);
};

// Traced: DeleteTo100 starts at 99 rows and adds one, giving 100; DeleteTo101 starts at 100 and
// would give 101. The insert and effect cases inside the run add two, so 98 rows is the most they
// accept.
INSTANTIATE_TEST_SUITE_P(
    Splices, RowLimit,
    testing::Values(RowLimitCase{"DeleteTo100", 99, DeleteInsideTheRun, true},
                    RowLimitCase{"DeleteTo101", 100, DeleteInsideTheRun, false},
                    RowLimitCase{"InsertTo100", 98, InsertInsideTheRun, true},
                    RowLimitCase{"InsertTo101", 99, InsertInsideTheRun, false},
                    RowLimitCase{"InsertAtTheEndTo100", 99, InsertPastTheEnd, true},
                    RowLimitCase{"InsertAtTheEndTo101", 100, InsertPastTheEnd, false},
                    RowLimitCase{"EffectTo100", 98, ProcessInsideTheRun, true},
                    RowLimitCase{"EffectTo101", 99, ProcessInsideTheRun, false}),
    [](const testing::TestParamInfo<RowLimitCase>& info) { return info.param.name; });

// A level told apart from the others by its length.
Level LevelOfLength(std::uint32_t length) {
    Level level;
    level.Rows[1] = Segment{1, length, 1, Capture};
    level.SegCount = 1;
    level.LevelLength = length;
    // The selection start is set to the length so a test can tell that Push keeps the level's
    // selection.
    level.LevelSelStart = length;
    return level;
}

class SegmentTableLevels : public testing::Test {
protected:
    // Level 0 is 1000 Blocks long, a length no pushed level in these tests uses, so each level is
    // told apart by length alone.
    SegmentTableLevels() { table.BuildLevelZero(1000, false, 0); }
    void PushLevels(std::uint32_t firstLength, std::uint32_t count) {
        for (std::uint32_t length = firstLength; length < firstLength + count; ++length)
            table.Push(LevelOfLength(length));
    }
    SegmentTable table;
};

TEST_F(SegmentTableLevels, PushMakesTheLevelCurrentAndTop) {
    Level level = LevelOfLength(7);
    level.LevelSelEnd = 9;

    table.Push(level);

    EXPECT_EQ(table.EditLevel, 1);
    EXPECT_EQ(table.TopLevel, 1);
    // The pushed level is kept with its selection, although built splices carry none.
    EXPECT_EQ(table.Current().LevelLength, 7u);
    EXPECT_EQ(table.Current().LevelSelStart, 7u);
    EXPECT_EQ(table.Current().LevelSelEnd, 9u);
    // The current level holds only 7 Blocks; level 0's 1000 are not read.
    EXPECT_EQ(table.Locate(8), std::nullopt);
    EXPECT_EQ(table.Segments[0].LevelLength, 1000u);
}

TEST_F(SegmentTableLevels, UndoAndRedoMoveOneLevelWithinZeroToTop) {
    PushLevels(1, 3);

    // At the top level Redo fails and leaves the level where it is.
    EXPECT_FALSE(table.Redo());
    EXPECT_EQ(table.EditLevel, 3);
    for (const int expected : {2, 1, 0}) {
        EXPECT_TRUE(table.Undo());
        EXPECT_EQ(table.EditLevel, expected);
    }
    EXPECT_FALSE(table.Undo());
    EXPECT_EQ(table.EditLevel, 0);
    EXPECT_EQ(table.Current().LevelLength, 1000u);

    EXPECT_TRUE(table.Redo());
    EXPECT_TRUE(table.Redo());
    // Two steps up from level 0 is level 2, the one of length 2.
    EXPECT_EQ(table.Current().LevelLength, 2u);
    EXPECT_TRUE(table.Redo());
    EXPECT_FALSE(table.Redo());
    EXPECT_EQ(table.EditLevel, 3);
    EXPECT_EQ(table.TopLevel, 3);
}

TEST_F(SegmentTableLevels, PushAfterUndoDropsTheLevelsRedoCouldReach) {
    PushLevels(1, 3);
    table.Undo();
    table.Undo();

    // The push goes in just above level 1, and levels 2 and 3 can no longer be reached.
    table.Push(LevelOfLength(42));

    EXPECT_EQ(table.EditLevel, 2);
    EXPECT_EQ(table.TopLevel, 2);
    EXPECT_FALSE(table.Redo());
    EXPECT_EQ(table.Current().LevelLength, 42u);
    EXPECT_TRUE(table.Undo());
    EXPECT_EQ(table.Current().LevelLength, 1u);
}

TEST_F(SegmentTableLevels, PushAtTheLastLevelDropsTheOldestAndKeepsFiftyStepsOfUndo) {
    PushLevels(1, MaxEditLevel); // levels 1..50 of lengths 1..50
    ASSERT_EQ(table.EditLevel, MaxEditLevel);

    // The push at the last level shifts every level down by one: the old level 0 of 1000 Blocks is
    // gone and level k now has length k + 1.
    table.Push(LevelOfLength(51));

    EXPECT_EQ(table.EditLevel, MaxEditLevel);
    EXPECT_EQ(table.TopLevel, MaxEditLevel);
    for (int level = 0; level <= MaxEditLevel; ++level)
        EXPECT_EQ(table.Segments[level].LevelLength, static_cast<std::uint32_t>(level + 1))
            << "level " << level;
    for (int step = 1; step <= MaxEditLevel; ++step)
        ASSERT_TRUE(table.Undo()) << "step " << step;
    EXPECT_FALSE(table.Undo());
    // Level 0 is now the old level 1 of one Block, so Block 1 reads capture 1 and Block 2 is not
    // held.
    EXPECT_EQ(table.Current().LevelLength, 1u);
    EXPECT_EQ(table.Locate(1), (BlockSource{1, Capture}));
    EXPECT_EQ(table.Locate(2), std::nullopt);
}

} // namespace
} // namespace tovrik
