// Tests of the per-Block analysis: DC correction, extremes, means, clip holds.

#include "recorder/capture/Operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace tovrik {
namespace {

struct Frame {
    std::int16_t left;
    std::int16_t right;
};

// Reads one signed 16-bit sample from the capture buffer, where a slot spans BlockBytes and each
// frame is 4 bytes, left then right, low byte first. For example, slot 7, frame 0, channel 1
// starts at byte 7 * BlockBytes + 2.
std::int16_t SampleAt(const SharedState& state, int slot, std::uint32_t frame, int channel) {
    const std::size_t p = static_cast<std::size_t>(slot) * BlockBytes + frame * 4 + channel * 2;
    // The two bytes are joined as unsigned and then cast to signed, so a high byte of 0x80 or more
    // comes back negative: bytes 0x00, 0x80 give -32768.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(state.CaptureBuffer[p] | (state.CaptureBuffer[p + 1] << 8)));
}

class OperationsTest : public testing::Test {
protected:
    // Every slot starts zeroed and every peak table entry starts default, so no test sees samples
    // or extremes left by another.
    void SetUp() override {
        state.CaptureBuffer.assign(CaptureBufferCount * BlockBytes, 0);
        state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
    }

    std::uint8_t* Slot(int slot) {
        return state.CaptureBuffer.data() + static_cast<std::size_t>(slot) * BlockBytes;
    }

    // Writes all FramesPerBlock frames of a slot in the same layout SampleAt reads, so the tests
    // can check written-back samples byte for byte.
    void FillSlot(int slot, const std::function<Frame(std::uint32_t)>& frameAt) {
        std::uint8_t* p = state.CaptureBuffer.data() + static_cast<std::size_t>(slot) * BlockBytes;
        for (std::uint32_t i = 0; i < FramesPerBlock; ++i, p += 4) {
            const Frame f = frameAt(i);
            // The cast to unsigned keeps the two's-complement bits, so -1 becomes 0xFFFF and is
            // stored as FF FF.
            const auto l = static_cast<std::uint16_t>(f.left);
            const auto r = static_cast<std::uint16_t>(f.right);
            p[0] = static_cast<std::uint8_t>(l & 0xFF);
            p[1] = static_cast<std::uint8_t>(l >> 8);
            p[2] = static_cast<std::uint8_t>(r & 0xFF);
            p[3] = static_cast<std::uint8_t>(r >> 8);
        }
    }

    // Puts the Block in a slot and corrects it there; returns the slot's Block.
    std::uint8_t* Analyse(const std::function<Frame(std::uint32_t)>& frameAt) {
        FillSlot(3, frameAt);
        // The scans in the later tests read this same slot after correction, so they see samples
        // with the offsets already taken off.
        CorrectBlock(state, Slot(3));
        return Slot(3);
    }

    // History arrays have DcHistorySize + 1 entries, with index 0 left out. Entries go in from
    // index 1 and the rest stay zero, so {3, 0, 5} gives [0, 3, 0, 5, 0, ...].
    void SetHistory(std::array<std::int32_t, DcHistorySize + 1>& history,
                    std::initializer_list<std::int32_t> entries) {
        history.fill(0);
        std::size_t i = 1;
        for (const std::int32_t entry : entries)
            history[i++] = entry;
    }

    SharedState state;
};

// One raw sample at the last frame of a Block of 1000s, with the offsets
// given: what is written back and how the clip holds move.
struct CorrectCase {
    const char* name;
    Frame raw;
    // These are full 32-bit offsets, but the last case shows that only their low 16 bits reach the
    // samples.
    std::int32_t offsetLeft, offsetRight;
    Frame corrected;
    // 30 means the raw sample sat at full scale and the hold was set. 4 means it counted down by
    // one from 5.
    std::int32_t clipHoldLeft, clipHoldRight; // before: 5 each
};

// Clipping is judged on the raw sample, so -32768 or 32767 sets the hold whatever the offset.
// Saturation is judged on the result: -32768 - 100 clamps to -32768, and 32700 + 100 clamps to
// 32767 without a clip. In the last case, 65541 truncates to 5, so 500 - 5 = 495, and -65539
// truncates to -3, so 500 + 3 = 503.
const CorrectCase correctCases[] = {
    {"silent block counts the clip holds down", {0, 0}, 0, 0, {0, 0}, 4, 4},
    {"raw -32768 clips even with offset -100", {-32768, 0}, -100, 0, {-32668, 0}, 30, 4},
    {"raw 32767 clips even with offset 100", {32767, 12}, 100, 0, {32667, 12}, 30, 4},
    {"raw -32768 minus offset 100 saturates", {-32768, 0}, 100, 0, {-32768, 0}, 30, 4},
    {"raw 32700 minus offset -100 saturates without clipping",
     {32700, 0},
     -100,
     0,
     {32767, 0},
     4,
     4},
    {"right channel clips and saturates on its own", {5, -32768}, 0, 7, {5, -32768}, 4, 30},
    {"only the low 16 bits of the offset count",
     {500, 500},
     65536 + 5,
     -65536 - 3,
     {495, 503},
     4,
     4},
};

TEST_F(OperationsTest, CorrectBlock_SubtractsOffsetsSaturatingAndHoldsClipsOfRawSamples) {
    for (const CorrectCase& c : correctCases) {
        SCOPED_TRACE(c.name);
        FillSlot(7, [&](std::uint32_t i) {
            // Only the last frame carries the case's raw sample. Frame 0 stays an ordinary 1000 /
            // -1000 to check the plain subtraction.
            return i == FramesPerBlock - 1 ? c.raw : Frame{1000, -1000};
        });
        state.DcOffsetLeft = c.offsetLeft;
        state.DcOffsetRight = c.offsetRight;
        // Both holds start at 5, so a count-down (to 4) and a reset (to 30) can each be seen.
        state.ClipHoldLeft = state.ClipHoldRight = 5;

        CorrectBlock(state, Slot(7));

        const std::uint32_t last = FramesPerBlock - 1;
        EXPECT_EQ(SampleAt(state, 7, last, 0), c.corrected.left);
        EXPECT_EQ(SampleAt(state, 7, last, 1), c.corrected.right);
        // The int16 cast mirrors the truncation of the offset. With 65541 it gives 5, so the
        // expected value is 995.
        EXPECT_EQ(SampleAt(state, 7, 0, 0), 1000 - static_cast<std::int16_t>(c.offsetLeft));
        EXPECT_EQ(SampleAt(state, 7, 0, 1), -1000 - static_cast<std::int16_t>(c.offsetRight));
        EXPECT_EQ(state.ClipHoldLeft, c.clipHoldLeft);
        EXPECT_EQ(state.ClipHoldRight, c.clipHoldRight);
    }
}

// Slots 6 and 8 sit on both sides of slot 7. The last frame of 6 and the first frame of 8 are the
// bytes a boundary overrun would reach first.
TEST_F(OperationsTest, CorrectBlock_TouchesOnlyTheSlotItWorksOn) {
    FillSlot(6, [](std::uint32_t) { return Frame{111, 222}; });
    FillSlot(7, [](std::uint32_t) { return Frame{1000, 1000}; });
    FillSlot(8, [](std::uint32_t) { return Frame{333, 444}; });
    state.DcOffsetLeft = state.DcOffsetRight = 10;

    CorrectBlock(state, Slot(7));

    EXPECT_EQ(SampleAt(state, 6, FramesPerBlock - 1, 1), 222);
    EXPECT_EQ(SampleAt(state, 8, 0, 0), 333);
    EXPECT_EQ(SampleAt(state, 7, 0, 0), 990);
    EXPECT_EQ(SampleAt(state, 7, FramesPerBlock - 1, 1), 990);
}

// The left hold goes 1 to 0 on the first call and stays 0 on the second. The right hold starts at
// 0 and must not go below it.
TEST_F(OperationsTest, ClipHoldCountsDownToZeroAndStays) {
    FillSlot(0, [](std::uint32_t) { return Frame{0, 0}; });
    state.ClipHoldLeft = 1;
    state.ClipHoldRight = 0;
    CorrectBlock(state, Slot(0));
    CorrectBlock(state, Slot(0));
    EXPECT_EQ(state.ClipHoldLeft, 0);
    EXPECT_EQ(state.ClipHoldRight, 0);
}

struct ScanCase {
    const char* name;
    std::function<Frame(std::uint32_t)> frameAt;
    std::int16_t peakLeft, troughLeft, peakRight, troughRight;
    double meanLeft, meanRight;
};

TEST_F(OperationsTest, ScanAndMeans_GiveExtremesAndMeansOfBothChannels) {
    // The expectations take FramesPerBlock as 4410. The ramp runs -2205..2204, whose mean is -0.5.
    // In the last case the right sum is 32767 - 32768 = -1, so its mean is -1/4410, while the left
    // -20 and 20 cancel.
    const ScanCase cases[] = {
        {"silent",
         [](std::uint32_t) {
             return Frame{0, 0};
         },
         0, 0, 0, 0, 0.0, 0.0},
        {"ramp left, constant right",
         [](std::uint32_t i) {
             return Frame{static_cast<std::int16_t>(int(i) - 2205), 7};
         },
         2204, -2205, 7, 7, -0.5, 7.0},
        {"full negative left",
         [](std::uint32_t) {
             return Frame{-32768, -32768};
         },
         -32768, -32768, -32768, -32768, -32768.0, -32768.0},
        {"extremes at the first and last frames",
         [](std::uint32_t i) {
             if (i == 0)
                 return Frame{-20, 32767};
             if (i == FramesPerBlock - 1)
                 return Frame{20, -32768};
             return Frame{0, 0};
         },
         20, -20, 32767, -32768, 0.0, -1.0 / 4410.0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* block = Analyse(c.frameAt);
        ScanBlockPeaks(state, block);
        MeasureBlockMeans(state, block);
        EXPECT_EQ(state.PeakLeft, c.peakLeft);
        EXPECT_EQ(state.TroughLeft, c.troughLeft);
        EXPECT_EQ(state.PeakRight, c.peakRight);
        EXPECT_EQ(state.TroughRight, c.troughRight);
        EXPECT_DOUBLE_EQ(state.MeanLeft, c.meanLeft);
        EXPECT_DOUBLE_EQ(state.MeanRight, c.meanRight);
    }
}

// The Block is worked through in runs of several frames and a short tail: a
// loud sample counts for its own channel wherever it lies, and the offset is
// taken off it there.
TEST_F(OperationsTest, ASampleAtAnyFrame_CountsForItsOwnChannel) {
    // The spike positions cover the first frames, pairs of neighbouring frames, the middle and the
    // last three frames of the Block.
    const std::uint32_t frames[] = {
        0, 1, 3, 4, 7, 8, 2205, FramesPerBlock - 3, FramesPerBlock - 2, FramesPerBlock - 1};
    for (const std::uint32_t spikeAt : frames) {
        for (const bool right : {false, true}) {
            SCOPED_TRACE(testing::Message() << "frame " << spikeAt << (right ? " right" : " left"));
            // With these offsets, every zero left sample becomes -3 and every zero right one
            // becomes 5. The spikes become -4407 - 3 = -4410 and 4413 + 5 = 4418.
            state.DcOffsetLeft = 3;
            state.DcOffsetRight = -5;
            const std::uint8_t* block = Analyse([&](std::uint32_t i) {
                if (i != spikeAt)
                    return Frame{0, 0};
                return right ? Frame{0, 4413} : Frame{-4407, 0};
            });
            ScanBlockPeaks(state, block);
            MeasureBlockMeans(state, block);

            EXPECT_EQ(SampleAt(state, 3, spikeAt, right ? 1 : 0), right ? 4418 : -4410);
            // All other left samples are -3, so the left peak is -3 whether the spike is on the
            // left (below it) or on the right.
            EXPECT_EQ(state.PeakLeft, -3);
            EXPECT_EQ(state.TroughLeft, right ? -3 : -4410);
            EXPECT_EQ(state.PeakRight, right ? 4418 : 5);
            EXPECT_EQ(state.TroughRight, 5);
            // The mean is the corrected baseline plus the spike's share over 4410 frames: -3 +
            // (-4407 / 4410) on the left when the spike is there, and -3 otherwise.
            EXPECT_DOUBLE_EQ(state.MeanLeft, right ? -3.0 : -3.0 - 4407.0 / 4410.0);
            EXPECT_DOUBLE_EQ(state.MeanRight, right ? 5.0 + 4413.0 / 4410.0 : 5.0);
        }
    }
}

TEST_F(OperationsTest, StoreBlockPeaks_StoresOnlyWhileRecordingAndInsideTheTables) {
    struct Case {
        const char* name;
        bool recording;
        std::uint32_t block;
        bool stored;
    };
    const Case cases[] = {
        {"recording, first Block", true, 1, true},
        {"recording, last entry", true, PeakTableSize - 1, true},
        {"recording, past the end", true, PeakTableSize, false},
        {"recording, far past the end", true, 4000000000u, false},
        {"monitoring", false, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
        // The recorder is rebuilt each case. It always gets InputOpened, and RecordingStarted only
        // in the recording cases, so "monitoring" means input open but not recording.
        state.Recorder = RecorderState{};
        state.Recorder.Apply(RecorderEvent::InputOpened);
        if (c.recording)
            state.Recorder.Apply(RecorderEvent::RecordingStarted);
        // Left ramps 0..4409 and right 0..-4409. The expected table entry {4409, 0, 0, -4409} is
        // built from these four extremes.
        const std::uint8_t* block = Analyse([](std::uint32_t i) {
            return Frame{static_cast<std::int16_t>(i), static_cast<std::int16_t>(-int(i))};
        });

        StoreBlockPeaks(state, block, c.block);

        // The meters get the extremes in every case.
        EXPECT_EQ(state.PeakLeft, 4409);
        EXPECT_EQ(state.TroughRight, -4409);
        const PeakTables& t = state.BlockPeakTables;
        if (c.stored) {
            EXPECT_EQ(t[c.block], (BlockExtremes{4409, 0, 0, -4409}));
        } else if (c.block < t.size()) {
            EXPECT_EQ(t[c.block], BlockExtremes{});
        }
    }
}

// Each mean is rounded half to even: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2. The right channel gets
// the negated mean, so its entry is negated too. The position moves on before the write, so a
// start of 0 writes index 1.
TEST_F(OperationsTest, StoreDcHistory_RoundsHalfToEvenAndCyclesThroughFiftyEntries) {
    struct Case {
        double mean;
        std::int32_t entry;
    };
    const Case cases[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},  {-0.5, 0},
                          {-1.5, -2}, {3.49, 3}, {-7.6, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean);
        state.DcHistoryPos = 0;
        state.MeanLeft = c.mean;
        state.MeanRight = -c.mean;
        StoreDcHistory(state);
        EXPECT_EQ(state.DcHistoryPos, 1);
        EXPECT_EQ(state.DcHistoryLeft[1], c.entry);
        EXPECT_EQ(state.DcHistoryRight[1], -c.entry);
    }

    // From 49 the write lands at index 50. The next write wraps to index 1, never index 0.
    state.DcHistoryPos = 49;
    state.MeanLeft = 9;
    StoreDcHistory(state);
    EXPECT_EQ(state.DcHistoryPos, 50);
    EXPECT_EQ(state.DcHistoryLeft[50], 9);
    state.MeanLeft = 4;
    StoreDcHistory(state);
    EXPECT_EQ(state.DcHistoryPos, 1);
    EXPECT_EQ(state.DcHistoryLeft[1], 4);
}

struct DcCase {
    const char* name;
    // Each list is written into a history from index 1 by SetHistory. The same cases serve both
    // UpdateDcAverages and ApplyDcReduction.
    std::initializer_list<std::int32_t> left, right;
    double averageLeft, averageRight;     // previous averages: 7.25 and -3.0
    std::int32_t offsetLeft, offsetRight; // previous offsets: 11 and -12
};

// Only non-zero entries are averaged: {3, 0, 5} gives 8/2 = 4, and {6, 6, 7} gives 19/3, which
// rounds to offset 6. A 2.5 average rounds to even, giving offset 2. A channel with no non-zero
// entries keeps its earlier average and offset.
const DcCase dcCases[] = {
    {"zero entries are ignored", {3, 0, 5}, {0, -2, 0, -4}, 4.0, -3.0, 4, -3},
    {"one and two", {1, 2}, {-1, -2}, 1.5, -1.5, 2, -2},
    {"one and four round to even", {1, 4}, {0, 0, 5}, 2.5, 5.0, 2, 5},
    {"all zero keeps the previous values", {}, {}, 7.25, -3.0, 11, -12},
    {"one channel empty", {}, {6, 6, 7}, 7.25, 19.0 / 3.0, 11, 6},
};

TEST_F(OperationsTest, UpdateDcAverages_AveragesNonZeroEntries) {
    for (const DcCase& c : dcCases) {
        SCOPED_TRACE(c.name);
        SetHistory(state.DcHistoryLeft, c.left);
        SetHistory(state.DcHistoryRight, c.right);
        state.DcAverageLeft = 7.25;
        state.DcAverageRight = -3.0;
        UpdateDcAverages(state);
        EXPECT_DOUBLE_EQ(state.DcAverageLeft, c.averageLeft);
        EXPECT_DOUBLE_EQ(state.DcAverageRight, c.averageRight);
    }
}

// No average is set before the call. The offsets here therefore follow from the histories alone,
// and the all-zero case keeps 11 and -12.
TEST_F(OperationsTest, ApplyDcReduction_TakesRoundedAverageAndClearsHistories) {
    for (const DcCase& c : dcCases) {
        SCOPED_TRACE(c.name);
        SetHistory(state.DcHistoryLeft, c.left);
        SetHistory(state.DcHistoryRight, c.right);
        state.DcOffsetLeft = 11;
        state.DcOffsetRight = -12;
        ApplyDcReduction(state);
        EXPECT_EQ(state.DcOffsetLeft, c.offsetLeft);
        EXPECT_EQ(state.DcOffsetRight, c.offsetRight);
        for (std::size_t i = 1; i <= DcHistorySize; ++i) {
            EXPECT_EQ(state.DcHistoryLeft[i], 0) << i;
            EXPECT_EQ(state.DcHistoryRight[i], 0) << i;
        }
    }
}

// Index 50 is the last entry. An average of exactly 8 shows that the loops reach it.
TEST_F(OperationsTest, DcHistoryCountsTheLastEntry) {
    state.DcHistoryLeft.fill(0);
    state.DcHistoryLeft[50] = 8;
    state.DcOffsetLeft = 0;
    UpdateDcAverages(state);
    EXPECT_DOUBLE_EQ(state.DcAverageLeft, 8.0);
    ApplyDcReduction(state);
    EXPECT_EQ(state.DcOffsetLeft, 8);
}

// Once the offset is removed exactly, every corrected mean rounds to 0, which
// the histories count as empty: the meter must show no offset, not the one
// that was removed.
TEST_F(OperationsTest, ReductionRemovingTheWholeOffset_LeavesTheAverageAtZero) {
    // fill also writes index 0, which the averages leave out, so the left average is 1500.
    state.DcHistoryLeft.fill(1500);
    state.DcHistoryRight.fill(-40);
    UpdateDcAverages(state);
    ASSERT_DOUBLE_EQ(state.DcAverageLeft, 1500.0);

    ApplyDcReduction(state);
    // After the reduction, means of 0.2 and -0.4 both round to 0. All ten stored entries are
    // therefore zero.
    for (int tick = 0; tick < 10; ++tick) {
        state.MeanLeft = 0.2;
        state.MeanRight = -0.4;
        StoreDcHistory(state);
    }
    UpdateDcAverages(state);
    // The offsets keep the values the reduction took, since UpdateDcAverages leaves them alone.
    // Unlike the all-zero DcCase, which kept 7.25, the averages here must read 0.
    EXPECT_EQ(state.DcOffsetLeft, 1500);
    EXPECT_EQ(state.DcOffsetRight, -40);
    EXPECT_DOUBLE_EQ(state.DcAverageLeft, 0.0);
    EXPECT_DOUBLE_EQ(state.DcAverageRight, 0.0);
}

} // namespace
} // namespace tovrik
