// Tests of the recorder window's read-outs: elapsed time, free space, level
// icon, time scale, the meters' values for screen readers.

#include "recorder/capture/RecorderStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tovrik {
namespace {

TEST(FormatElapsed, ShowsCapturedBlocksAsHoursMinutesSeconds) {
    struct Case {
        std::uint32_t blocks;
        const char* text;
    };
    for (const Case c :
         {Case{0, "00:00:00"}, Case{9, "00:00:00"}, Case{10, "00:00:01"}, Case{599, "00:00:59"},
          Case{600, "00:01:00"}, Case{7545, "00:12:34"}, // 12 min 34.5 s
          Case{35999, "00:59:59"}, Case{36000, "01:00:00"}, Case{359999, "09:59:59"},
          Case{360000, "10:00:00"}, Case{360160, "10:00:16"}}) {
        SharedState state;
        state.CapturedBlocks = c.blocks;
        EXPECT_EQ(FormatElapsed(state), c.text) << c.blocks;
    }
}

TEST(FormatElapsed, WrappedLoop_ShowsTheLoopLength) {
    SharedState state;
    state.LoopMode = true;
    state.LoopMinutes = 3;
    state.LoopHalves = 90;
    state.CapturedBlocks = 417; // Block numbers restart at each wrap

    state.LoopWrapped = false;
    EXPECT_EQ(FormatElapsed(state), "00:00:41");
    state.LoopWrapped = true;
    EXPECT_EQ(FormatElapsed(state), "00:03:00");

    state.LoopHalves = 1800; // "Loop 60 min"
    EXPECT_EQ(FormatElapsed(state), "01:00:00");
}

TEST(ComputeSecondsLeft, CountsWholeSecondsOfRecording) {
    struct Case {
        std::int64_t freeBytes;
        std::int64_t seconds;
    };
    for (const Case c :
         {Case{0, 0}, Case{176399, 0}, Case{176400, 1}, Case{std::int64_t{100} * 176400 - 1, 99},
          Case{std::int64_t{100} * 176400, 100},
          // 8 TB free does not overflow
          Case{std::int64_t{8} << 40, (std::int64_t{8} << 40) / 176400}})
        EXPECT_EQ(ComputeSecondsLeft(c.freeBytes), c.seconds) << c.freeBytes;
}

TEST(FormatFreeSpace, MegabytesBelowAMillionKilobytes_GigabytesFromThere) {
    struct Case {
        std::int64_t kilobytes;
        std::int64_t extraBytes;
        const char* text;
    };
    for (const Case c :
         {Case{0, 0, "Free-0 MB"}, Case{0, 1023, "Free-0 MB"}, Case{1024, 0, "Free-1 MB"},
          Case{999999, 0, "Free-977 MB"}, Case{999999, 1023, "Free-977 MB"},
          Case{1000000, 0, "Free-0.95 GB"}, Case{1048576, 0, "Free-1.00 GB"},
          Case{std::int64_t{500} * 1048576, 0, "Free-500.00 GB"},
          // Beyond 2 TB a 32-bit count of kilobytes would turn negative.
          Case{std::int64_t{3} * 1024 * 1048576, 0, "Free-3072.00 GB"}}) {
        const std::int64_t bytes = c.kilobytes * 1024 + c.extraBytes;
        EXPECT_EQ(FormatFreeSpace(bytes, "."), c.text) << bytes;
    }
}

TEST(FormatFreeSpace, WritesTheLocalesDecimalSeparatorWithoutGrouping) {
    struct Case {
        std::int64_t kilobytes;
        const char* separator;
        const char* text;
    };
    for (const Case c :
         {Case{std::int64_t{72623} * 1000, ",", "Free-69,26 GB"},
          Case{std::int64_t{3} * 1024 * 1048576, ",", "Free-3072,00 GB"},
          Case{999999, ",", "Free-977 MB"}, Case{1000000, "\u066b", "Free-0\u066b95 GB"}})
        EXPECT_EQ(FormatFreeSpace(c.kilobytes * 1024, c.separator), c.text) << c.separator;
}

TEST(LevelIconIndex, FollowsTheLouderPeakInStepsOf2048) {
    struct Case {
        std::int16_t peakLeft;
        std::int16_t peakRight;
        int icon;
    };
    for (const Case c :
         {Case{0, 0, 0}, Case{600, 0, 0}, Case{601, 0, 1}, // quiet but audible on the left
          Case{0, 1000, 0},                                // only the left peak raises 0 to 1
          Case{1024, 700, 1},                              // Round(0.5) = 0, raised to 1
          Case{1025, 0, 1}, Case{3072, 0, 2},              // 1.5 rounds to even 2
          Case{5120, 0, 2},                                // 2.5 rounds to even 2
          Case{700, 4096, 2},                              // the right peak is louder
          Case{32767, 0, 16}, Case{0, 32767, 16},
          // Both peaks negative: the magnitude counts, -32768 included.
          Case{-32768, -32768, 16}, Case{-4096, -8192, 2}})
        EXPECT_EQ(LevelIconIndex(c.peakLeft, c.peakRight), c.icon)
            << c.peakLeft << " " << c.peakRight;
}

TEST(ReadMeters, GiveWhatTheBarsShowInPercentOfFullScale) {
    SharedState state;
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.PeakLeft = 16384;
    state.MeanLeft = 0.4; // rounded to 0 as the bar rounds it
    state.PeakRight = 3277;
    state.MeanRight = -1638.35;
    state.DcAverageLeft = 327.67;
    state.DcAverageRight = -40000;
    const MeterReading plain = ReadMeters(state, false);
    EXPECT_EQ(plain, (MeterReading{{50.0, 0.0}, {15.0, -5.0}}));
    // With the reduction on the DC meter shows the average, within -100..100.
    const MeterReading reduced = ReadMeters(state, true);
    EXPECT_EQ(reduced.Left.DcOffset, 1.0);
    EXPECT_EQ(reduced.Right.DcOffset, -100.0);
    state.PeakLeft = -32768; // below the mean: no bar
    EXPECT_EQ(ReadMeters(state, false).Left.Level, 0.0);
    state.Recorder.Apply(RecorderEvent::InputClosed); // the meters are cleared
    EXPECT_EQ(ReadMeters(state, true), MeterReading{});
}

TEST(SecondsOfElapsedText, ReadsTheTimeReadOut) {
    const struct {
        const char* text;
        int seconds;
    } cases[] = {{"00:00:00", 0}, {"00:12:34", 754}, {"09:59:59", 35999}, {"10:00:00", 36000},
                 {"", 0},         {"0:00:00", 0},    {"00-00-01", 0},     {"00:0x:00", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SecondsOfElapsedText(c.text), c.seconds) << c.text;
}

TEST(NextTimeScale, StepsAlongTheListAndStopsAt600) {
    struct Case {
        std::int32_t minutes;
        std::int32_t next;
    };
    for (const Case c :
         {Case{3, 5}, Case{5, 10}, Case{10, 15}, Case{15, 20}, Case{20, 30}, Case{30, 60},
          Case{60, 120}, Case{120, 240}, Case{240, 600}, Case{600, 600}, Case{7, 7}, Case{0, 0}})
        EXPECT_EQ(NextTimeScale(c.minutes), c.next) << c.minutes;
}

// A status tick every 5 Blocks of a continuous recording, growing the time
// bar whenever the rule asks; returns the Blocks at which it grew.
std::vector<std::uint32_t> GrowthPoints(SharedState& state, std::uint32_t lastBlock) {
    std::vector<std::uint32_t> points;
    for (std::uint32_t blocks = 0; blocks <= lastBlock; blocks += 5) {
        state.BlocksShown = blocks;
        if (TimeScaleShouldGrow(state)) {
            state.TimeScaleMinutes = NextTimeScale(state.TimeScaleMinutes);
            points.push_back(blocks);
        }
    }
    return points;
}

TEST(TimeScale, ContinuousRecordingGrowsAtNinetyPercent) {
    SharedState state;
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.Recorder.Apply(RecorderEvent::RecordingStarted);
    state.TimeScaleMinutes = 3;

    const std::vector<std::uint32_t> points = GrowthPoints(state, 360000);

    // 2:42 -> 5 min, 4:30 -> 10 min, then 9, 13.5, 18, 27, 54, 108 and 216 min;
    // 600 minutes is the longest, so 9 hours asks for nothing.
    EXPECT_EQ(points, (std::vector<std::uint32_t>{1620, 2700, 5400, 8100, 10800, 16200, 32400,
                                                  64800, 129600}));
    EXPECT_EQ(state.TimeScaleMinutes, 600);
}

TEST(TimeScale, GrowsExactlyAtTheNinetyPercentMark) {
    SharedState state;
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.Recorder.Apply(RecorderEvent::RecordingStarted);
    state.TimeScaleMinutes = 3;
    state.BlocksShown = 1619;
    EXPECT_FALSE(TimeScaleShouldGrow(state));
    state.BlocksShown = 1620;
    EXPECT_TRUE(TimeScaleShouldGrow(state));
}

TEST(TimeScale, NeverGrowsInLoopModeOrWithoutARecording) {
    SharedState loop;
    loop.Recorder.Apply(RecorderEvent::InputOpened);
    loop.Recorder.Apply(RecorderEvent::RecordingStarted);
    loop.LoopMode = true;
    loop.TimeScaleMinutes = 3;
    EXPECT_TRUE(GrowthPoints(loop, 36000).empty());

    SharedState stopped;
    stopped.TimeScaleMinutes = 3;
    stopped.BlocksShown = 5000;
    EXPECT_FALSE(TimeScaleShouldGrow(stopped));
}

} // namespace
} // namespace tovrik
