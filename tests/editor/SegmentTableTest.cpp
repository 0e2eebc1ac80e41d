#include "recorder/editor/SegmentTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {
namespace {

struct LevelZeroCase {
    std::string name;
    std::uint32_t lengthBlocks;
    bool loopMode;
    std::uint32_t blocksShown;
    std::vector<Segment> rows;
};

class LevelZero : public testing::TestWithParam<LevelZeroCase> {};

TEST_P(LevelZero, DescribesTheCaptureFromItsOldestAudio) {
    const LevelZeroCase& c = GetParam();
    SegmentTable table;
    table.BuildLevelZero(c.lengthBlocks, c.loopMode, c.blocksShown);

    const Level& level = table.Segments[0];
    ASSERT_EQ(level.SegCount, static_cast<std::int16_t>(c.rows.size()));
    for (std::size_t row = 0; row < c.rows.size(); ++row)
        EXPECT_EQ(level.Rows[row + 1], c.rows[row]) << "row " << row + 1;
    EXPECT_EQ(level.LevelLength, c.lengthBlocks);
    EXPECT_EQ(table.EditLevel, 0);
    EXPECT_EQ(table.TopLevel, 0);
}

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
    EXPECT_EQ(table.Locate(101), std::nullopt);
}

struct LocateCase {
    std::string name;
    std::uint32_t block;
    std::optional<BlockSource> source;
};

// A level of the current edit: a 0-length row first and between the others,
// then capture Blocks 301..1800, Edit.raw Blocks 7..9, capture Blocks 1..300.
class LocateOnEditedLevel : public testing::TestWithParam<LocateCase> {
protected:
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
        level.LevelLength = 1803;
    }
    SegmentTable table;
};

TEST_P(LocateOnEditedLevel, FindsTheSourceBlock) {
    EXPECT_EQ(table.Locate(GetParam().block), GetParam().source);
}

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

TEST(SegmentTableLocate, ReadsOnlyTheCurrentLevel) {
    SegmentTable table;
    table.BuildLevelZero(100, false, 0);
    table.Segments[1].Rows[1] = {1, 10, 5, false};
    table.Segments[1].SegCount = 1;
    table.TopLevel = 1;

    table.EditLevel = 1;
    EXPECT_EQ(table.Locate(50), std::nullopt);
    EXPECT_EQ(table.Locate(2), (BlockSource{6, false}));

    table.EditLevel = 0; // Undo
    EXPECT_EQ(table.Locate(50), (BlockSource{50, true}));
}

TEST(SegmentTableLocate, ALevelWithoutSegmentsHoldsNoBlock) {
    SegmentTable table;
    table.BuildLevelZero(100, false, 0);
    for (const std::int16_t count : {std::int16_t{0}, std::int16_t{-1}}) {
        table.Segments[0].SegCount = count;
        EXPECT_EQ(table.Locate(1), std::nullopt) << "SegCount " << count;
    }
}

TEST(SegmentTableLocate, ASegmentReachingTheLargestBlockNumberDoesNotWrapAround) {
    SegmentTable table;
    const std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
    table.Segments[0].Rows[1] = {last - 1, 2, 1, true};
    table.Segments[0].SegCount = 1;

    EXPECT_EQ(table.Locate(last), (BlockSource{2, true}));
    EXPECT_EQ(table.Locate(1), std::nullopt);
}

} // namespace
} // namespace tovrik
