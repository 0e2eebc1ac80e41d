// Tests of the capture engine and the recording session over it on the
// simulated input: opening, the capture ring, halves written in order, Record
// and Stop, the status tick's device watch and automatic stops, failures.

#include "recorder/capture/WRecord.h"

#include "recorder/capture/RecordingSession.h"
#include "recorder/core/RecoveredCapture.h"
#include "recorder/core/WorkFiles.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SimulatedWaveIn.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

namespace tovrik {
namespace {

using test::CountingSignal;
using test::ScriptedDialogs;
using test::SimulatedWaveIn;
using test::StereoSample;

std::int16_t Corrected(std::int16_t sample, std::int32_t offset) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(sample - offset, -32768, 32767));
}

// The bytes one Block of the signal gives after DC correction.
std::vector<std::uint8_t> SignalBlock(std::uint64_t firstFrame, std::int32_t offsetLeft,
                                      std::int32_t offsetRight) {
    std::vector<std::uint8_t> bytes(BlockBytes);
    for (std::uint32_t i = 0; i < FramesPerBlock; ++i) {
        const StereoSample s = CountingSignal(firstFrame + i);
        const auto l = static_cast<std::uint16_t>(Corrected(s.left, offsetLeft));
        const auto r = static_cast<std::uint16_t>(Corrected(s.right, offsetRight));
        bytes[i * 4] = static_cast<std::uint8_t>(l & 0xFF);
        bytes[i * 4 + 1] = static_cast<std::uint8_t>(l >> 8);
        bytes[i * 4 + 2] = static_cast<std::uint8_t>(r & 0xFF);
        bytes[i * 4 + 3] = static_cast<std::uint8_t>(r >> 8);
    }
    return bytes;
}

std::int16_t SampleIn(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

class FakeCaptureView : public CaptureView {
public:
    explicit FakeCaptureView(const SharedState& state) : state_(state) {}

    void ShowDeviceName(const std::string& name) override { shownNames.push_back(name); }
    void BlockRecorded() override { blocksShown.push_back(state_.BlocksShown); }
    void DrawMeters() override {
        ++meterDraws;
        lastMeterPeakLeft = state_.PeakLeft;
    }
    void RecordingEnded() override { ++recordingsEnded; }

    std::vector<std::string> shownNames;
    std::vector<std::uint32_t> blocksShown;
    int meterDraws = 0;
    std::int16_t lastMeterPeakLeft = 0;
    int recordingsEnded = 0;

private:
    const SharedState& state_;
};

// Scripted dialogs whose message box lets the timers run while it is shown,
// as a modal box's own event loop does.
class ModalDialogs : public ScriptedDialogs {
public:
    void message(const std::string& text) override {
        ScriptedDialogs::message(text);
        if (whileShown)
            whileShown();
    }
    std::function<void()> whileShown;
};

// A capture file on a drive that fills up after a number of bytes.
class SmallDisk : public Stream {
public:
    explicit SmallDisk(std::size_t capacity) : capacity_(capacity) {}

    std::size_t read(void*, std::size_t) override { return 0; }
    void write(const void* data, std::size_t size) override {
        const auto position = static_cast<std::size_t>(position_);
        const std::size_t room = capacity_ > position ? capacity_ - position : 0;
        const std::size_t n = std::min(size, room);
        if (bytes.size() < position + n)
            bytes.resize(position + n);
        std::memcpy(bytes.data() + position, data, n);
        position_ += static_cast<std::int64_t>(n);
        ++writes;
        if (n < size)
            throw FileError("Write error in \"Tovrik.raw\": No space left on device");
    }
    void seek(std::int64_t offset) override { position_ = offset; }
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes.size()); }
    void sync() override {
        if (failSync)
            throw FileError("Write error in \"Tovrik.raw\": Input/output error");
        syncedSizes.push_back(bytes.size());
    }

    std::vector<std::uint8_t> bytes;
    int writes = 0;
    // The size of the file at each sync, and whether syncs fail.
    std::vector<std::size_t> syncedSizes;
    bool failSync = false;

private:
    std::size_t capacity_;
    std::int64_t position_ = 0;
};

class WRecordTest : public testing::Test {
protected:
    void SetUp() override {
        device.setSignal(CountingSignal);
        engine.AllocateCaptureBuffers();
        state.WorkFolder = dir.path().string();
        SetWorkFileNames(state);
    }

    // The status timer's watch of the input device.
    StatusReport StatusTick() { return session.StatusTick(); }

    RecordStart Record() {
        recordStart = device.frame();
        blocksAtLastTick = 0;
        return session.Record(dialogs);
    }

    void Stop() { session.Stop(); }

    // Lets the given time pass, then the capture timer ticks.
    void Tick(unsigned milliseconds) {
        device.advance(milliseconds);
        engine.CaptureTick();
        blocksAtLastTick = CompleteBlocks();
    }

    void RunTicks(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            Tick(100);
    }

    // Complete Blocks of the world since the recording began.
    std::uint32_t CompleteBlocks() const {
        return static_cast<std::uint32_t>((device.frame() - recordStart) / FramesPerBlock);
    }

    std::vector<std::uint8_t> CaptureFile() const {
        std::vector<std::uint8_t> bytes(std::filesystem::file_size(state.CaptureFileName));
        std::ifstream in(state.CaptureFileName, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    // File Block position (1-based) holds recorded Block n (1-based) of the
    // signal, DC-corrected with the current offsets.
    testing::AssertionResult HoldsRecordedBlock(const std::vector<std::uint8_t>& file,
                                                std::uint32_t position, std::uint64_t n) const {
        const std::size_t at = static_cast<std::size_t>(position - 1) * BlockBytes;
        if (file.size() < at + BlockBytes)
            return testing::AssertionFailure() << "the file ends before Block " << position;
        const std::vector<std::uint8_t> expected = SignalBlock(
            recordStart + (n - 1) * FramesPerBlock, state.DcOffsetLeft, state.DcOffsetRight);
        if (!std::equal(expected.begin(), expected.end(), file.begin() + at))
            return testing::AssertionFailure()
                   << "file Block " << position << " is not recorded Block " << n;
        return testing::AssertionSuccess();
    }

    // The peak tables describe file Block position.
    testing::AssertionResult PeaksDescribe(const std::vector<std::uint8_t>& file,
                                           std::uint32_t position) const {
        std::int16_t maxL = -32768, minL = 32767, maxR = -32768, minR = 32767;
        const std::size_t at = static_cast<std::size_t>(position - 1) * BlockBytes;
        for (std::size_t p = at; p < at + BlockBytes; p += 4) {
            maxL = std::max(maxL, SampleIn(file, p));
            minL = std::min(minL, SampleIn(file, p));
            maxR = std::max(maxR, SampleIn(file, p + 2));
            minR = std::min(minR, SampleIn(file, p + 2));
        }
        if (state.BlockPeakTables[position] != BlockExtremes{maxL, minL, maxR, minR})
            return testing::AssertionFailure() << "the peaks of Block " << position << " differ";
        return testing::AssertionSuccess();
    }

    test::TempDir dir;
    SharedState state;
    SimulatedWaveIn device;
    ModalDialogs dialogs;
    FakeCaptureView view{state};
    WRecord engine{state, device, dialogs, view};
    test::FakeSystem machine;
    // Runs where the session lets the window's messages run (in Stop).
    std::function<void()> whileMessagesRun;
    RecordingSession session{state, engine, device, machine, view, [this] {
                                 if (whileMessagesRun)
                                     whileMessagesRun();
                             }};
    std::uint64_t recordStart = 0;
    std::uint32_t blocksAtLastTick = 0;
};

TEST_F(WRecordTest, StopBetweenTwoPointFourAndTwoPointFiveSeconds_KeepsTwentyFourBlocks) {
    for (const unsigned afterLastTick : {10u, 50u, 99u}) {
        SCOPED_TRACE(afterLastTick);
        StatusTick();
        device.advance(1234); // monitoring before: the recording starts mid-world
        Record();
        RunTicks(24);
        device.advance(afterLastTick);
        Stop();

        const std::vector<std::uint8_t> file = CaptureFile();
        ASSERT_EQ(file.size(), 24u * BlockBytes);
        for (std::uint32_t n = 1; n <= 24; ++n)
            EXPECT_TRUE(HoldsRecordedBlock(file, n, n));
        EXPECT_EQ(state.LengthBlocks, 24u);
        EXPECT_EQ(state.BlocksShown, 24u);
        EXPECT_FALSE(state.Recorder.IsRecording());
        EXPECT_TRUE(state.Recorder.InputOpen()); // monitoring again
        EXPECT_EQ(device.droppedFrames(), 0u);
    }
}

TEST_F(WRecordTest, LoopOfThreeMinutesRunForTwoHundredSeconds_KeepsTheNewestAsARing) {
    state.LoopMode = true;
    state.LoopMinutes = 3;
    state.LoopHalves = 90;
    const std::uint64_t loopBytes = 90ull * HalfBufferBytes;
    StatusTick();
    Record();

    RunTicks(1800); // 180 s: the 90th half completes the loop
    EXPECT_EQ(std::filesystem::file_size(state.CaptureFileName), loopBytes);
    EXPECT_TRUE(state.LoopWrapped);
    Tick(100);
    EXPECT_EQ(state.BlocksShown, 1u);

    RunTicks(202); // 200.3 s
    device.advance(50);
    Stop();

    // 2003 Blocks: 1800 in the first pass, 200 written again from offset 0 and
    // the three drained at the stop right after them.
    const std::vector<std::uint8_t> file = CaptureFile();
    ASSERT_EQ(file.size(), loopBytes);
    EXPECT_TRUE(state.LoopWrapped);
    EXPECT_EQ(state.BlocksShown, 203u);
    EXPECT_EQ(state.LengthBlocks, 1800u);
    EXPECT_TRUE(HoldsRecordedBlock(file, state.BlocksShown, 2003));    // the newest
    EXPECT_TRUE(HoldsRecordedBlock(file, state.BlocksShown + 1, 204)); // the oldest
    for (std::uint32_t position = 1; position <= 1800; ++position) {
        const std::uint64_t n = position <= 203 ? 1800 + position : position;
        ASSERT_TRUE(HoldsRecordedBlock(file, position, n));
        ASSERT_TRUE(PeaksDescribe(file, position));
    }
    EXPECT_EQ(device.droppedFrames(), 0u);
}

// Where each recorded Block belongs in the file: full halves go to the ring
// (or one after the other without a loop), the Blocks drained at the stop
// follow where the next half would have gone.
std::vector<std::uint64_t> ExpectedLayout(std::uint32_t completeBlocks, std::uint32_t flushedHalves,
                                          int loopHalves) {
    std::vector<std::uint64_t> recordedBlockAt;
    const auto place = [&](std::size_t position, std::uint64_t n) {
        if (recordedBlockAt.size() <= position)
            recordedBlockAt.resize(position + 1);
        recordedBlockAt[position] = n;
    };
    const std::uint32_t flushed = flushedHalves * BlocksPerHalf;
    const std::uint32_t ring =
        loopHalves > 0 ? static_cast<std::uint32_t>(loopHalves) * BlocksPerHalf : UINT32_MAX;
    for (std::uint32_t n = 1; n <= flushed; ++n)
        place((n - 1) % ring, n);
    const std::uint32_t drainStart = flushed % ring;
    for (std::uint32_t n = flushed + 1; n <= completeBlocks; ++n)
        place(drainStart + (n - flushed - 1), n);
    return recordedBlockAt;
}

struct OrderCase {
    const char* name;
    int loopHalves;                                   // 0: continuous
    std::vector<std::vector<unsigned>> tickIntervals; // runs of ms between ticks
    unsigned stopAfterLastTick;
    std::int32_t dcOffset;
};

std::vector<unsigned> Every(unsigned milliseconds, unsigned count) {
    return std::vector<unsigned>(count, milliseconds);
}

class WRecordOrderTest : public WRecordTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(WRecordOrderTest, LateTicksAndStops_LoseNoBlockAndKeepTheOrderOfCapture) {
    const OrderCase& c = GetParam();
    state.LoopMode = c.loopHalves > 0;
    if (state.LoopMode)
        state.LoopHalves = c.loopHalves;
    state.DcOffsetLeft = c.dcOffset;
    state.DcOffsetRight = -c.dcOffset;
    StatusTick();
    RunTicks(7);
    Record();
    for (const std::vector<unsigned>& run : c.tickIntervals)
        for (const unsigned interval : run)
            Tick(interval);
    const std::uint32_t flushedHalves = blocksAtLastTick / BlocksPerHalf;
    device.advance(c.stopAfterLastTick);
    const std::uint32_t completeBlocks = CompleteBlocks();
    Stop();

    const std::vector<std::uint64_t> layout =
        ExpectedLayout(completeBlocks, flushedHalves, c.loopHalves);
    const std::vector<std::uint8_t> file = CaptureFile();
    ASSERT_EQ(file.size(), layout.size() * BlockBytes);
    for (std::uint32_t position = 1; position <= layout.size(); ++position) {
        ASSERT_TRUE(HoldsRecordedBlock(file, position, layout[position - 1]));
        ASSERT_TRUE(PeaksDescribe(file, position));
    }
    const auto newest = std::find(layout.begin(), layout.end(), completeBlocks);
    EXPECT_EQ(state.BlocksShown, static_cast<std::uint32_t>(newest - layout.begin() + 1));
    EXPECT_EQ(state.LoopWrapped,
              c.loopHalves > 0 && flushedHalves >= static_cast<std::uint32_t>(c.loopHalves));
    EXPECT_EQ(device.droppedFrames(), 0u);

    // Left behind by a crash now, the file is kept with its Blocks in the
    // order they were recorded.
    std::vector<std::uint64_t> recordedOrder = layout;
    std::sort(recordedOrder.begin(), recordedOrder.end());
    const KeptCapture kept = KeepCaptureFile(state);
    ASSERT_FALSE(kept.Path.empty()) << kept.Error;
    state.CaptureFileName = kept.Path;
    const std::vector<std::uint8_t> keptFile = CaptureFile();
    ASSERT_EQ(keptFile.size(), file.size());
    for (std::uint32_t position = 1; position <= recordedOrder.size(); ++position)
        ASSERT_TRUE(HoldsRecordedBlock(keptFile, position, recordedOrder[position - 1]));
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, WRecordOrderTest,
    testing::Values(
        OrderCase{"ContinuousSteadyTicks", 0, {Every(100, 123)}, 50, 0},
        OrderCase{"ContinuousTicksHeldUpToOnePointNineSeconds",
                  0,
                  {Every(100, 3), Every(1900, 8), Every(100, 2), Every(1900, 3)},
                  70,
                  25},
        // After the first half is flushed at 2 s, a 3 s hold lets both halves
        // complete, the second half (captured first) with the higher index.
        OrderCase{"ContinuousBothHalvesCompleteSecondCapturedFirst",
                  0,
                  {Every(100, 30), Every(3000, 1), Every(100, 5)},
                  20,
                  0},
        OrderCase{
            "ContinuousStopAfterLongHoldDrainsBothHalvesInOrder", 0, {Every(100, 25)}, 3300, 0},
        OrderCase{"LoopSteadyTicksAcrossWraps", 3, {Every(100, 250)}, 50, -40},
        OrderCase{"LoopTicksHeldUpOnePointNineSecondsAcrossWraps", 3, {Every(1900, 20)}, 30, 25},
        OrderCase{"LoopBothHalvesCompleteAtTheWrap",
                  2,
                  {Every(100, 30), Every(3000, 1), Every(100, 3)},
                  50,
                  0},
        OrderCase{"LoopStopRightAfterTheWrap", 2, {Every(100, 43)}, 50, 0},
        // The late tick that completes the loop has analysed a Block of the
        // next pass; the early tick after it finds no newer Block.
        OrderCase{"LoopEarlyTickAfterTheWrap",
                  2,
                  {Every(100, 39), Every(350, 1), Every(40, 1), Every(100, 10)},
                  50,
                  30},
        OrderCase{"LoopStopAfterLongHoldBeforeTheWrap", 2, {Every(100, 20)}, 3500, 0}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST_F(WRecordTest, LoopEndingAfterTheWrap_TheNextStartKeepsTheRecordingOldestFirst) {
    state.LoopMode = true;
    state.LoopHalves = 2;
    StatusTick();
    RunTicks(7);
    Record();
    RunTicks(65);
    device.advance(50);
    const std::uint32_t completeBlocks = CompleteBlocks();

    // The program is asked to end: the ring is drained and left for the next
    // start, which keeps it in capture order.
    ASSERT_TRUE(session.StopForExit());
    ASSERT_EQ(state.LengthBlocks, 2 * BlocksPerHalf);
    state.AudioStream.reset();
    const KeptCapture kept = TidyWorkFolderAtStart(state);

    ASSERT_TRUE(kept.Error.empty()) << kept.Error;
    EXPECT_TRUE(kept.Reordered);
    EXPECT_FALSE(std::filesystem::exists(dir / "Tovrik.raw"));
    state.CaptureFileName = kept.Path;
    const std::vector<std::uint8_t> file = CaptureFile();
    ASSERT_EQ(file.size(), std::size_t{state.LengthBlocks} * BlockBytes);
    for (std::uint32_t position = 1; position <= state.LengthBlocks; ++position)
        ASSERT_TRUE(
            HoldsRecordedBlock(file, position, completeBlocks - state.LengthBlocks + position));
}

TEST_F(WRecordTest, Monitoring_NeverChangesTheCaptureFileNorThePeaksOfTheRecording) {
    StatusTick();
    Record();
    RunTicks(45);
    Stop();
    const std::vector<std::uint8_t> recorded = CaptureFile();
    ASSERT_EQ(recorded.size(), 45u * BlockBytes);
    const PeakTables peaks = state.BlockPeakTables;

    RunTicks(100);
    for (int reopen = 0; reopen < 3; ++reopen) { // the editor closes and reopens the input
        engine.CloseCapture();
        engine.OpenCapture();
        RunTicks(30);
        StatusTick();
    }
    device.advance(1550);
    engine.CloseCapture();

    EXPECT_EQ(CaptureFile(), recorded);
    EXPECT_EQ(state.AudioStream->size(), static_cast<std::int64_t>(recorded.size()));
    for (std::uint32_t n = 1; n <= 45; ++n)
        EXPECT_EQ(state.BlockPeakTables[n], peaks[n]) << n;
}

TEST_F(WRecordTest, EachTick_AnalysesOnlyTheNewestBlockForTheMeters) {
    StatusTick();
    RunTicks(10);
    EXPECT_EQ(view.meterDraws, 10);
    EXPECT_TRUE(view.blocksShown.empty()); // nothing recorded while monitoring

    Tick(1900); // 19 Blocks came in; only the newest is drawn
    EXPECT_EQ(view.meterDraws, 11);
    const std::vector<std::uint8_t> newest = SignalBlock(device.frame() - FramesPerBlock, 0, 0);
    std::int16_t peak = -32768;
    for (std::size_t p = 0; p < newest.size(); p += 4)
        peak = std::max(peak, SampleIn(newest, p));
    EXPECT_EQ(view.lastMeterPeakLeft, peak);

    state.IsMinimised = true;
    RunTicks(5);
    EXPECT_EQ(view.meterDraws, 11);
    state.IsMinimised = false;

    Record();
    RunTicks(3);
    EXPECT_EQ(view.blocksShown, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(WRecordTest, OpenCapture_OpensOnlyADeviceWithTheFormatBit) {
    struct Case {
        const char* name;
        std::uint32_t formats;
        bool opens;
    };
    const Case cases[] = {
        {"no formats", 0, false},
        {"formats below 44.1 kHz stereo 16-bit", 0x7FF, false},
        {"a higher format without 44.1 kHz stereo 16-bit", 0x1000, false},
        {"only 44.1 kHz stereo 16-bit", 0x800, true},
        {"all formats", 0xFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.CloseCapture();
        state.DeviceName = "earlier";
        device.setFormats(c.formats);
        engine.ReadInputCaps();
        engine.OpenCapture();
        EXPECT_EQ(state.Recorder.InputOpen(), c.opens);
        EXPECT_EQ(device.isOpen(), c.opens);
        EXPECT_EQ(state.DeviceName, c.opens ? "Simulated Input" : "");
        EXPECT_TRUE(dialogs.messages().empty());
    }
    // PCM, 2 channels, 44100 Hz, 176400 bytes/s, 4-byte frames, 16 bits.
    EXPECT_EQ(device.lastFormat(), (WaveFormat{1, 2, 44100, 176400, 4, 16}));
}

TEST_F(WRecordTest, BeforeTheCapabilitiesAreRead_NothingOpens) {
    engine.OpenCapture();
    EXPECT_FALSE(state.Recorder.InputOpen());
    EXPECT_EQ(device.openCalls(), 0u);
    engine.CaptureTick();
    EXPECT_EQ(view.meterDraws, 0);
}

struct OpenFailureCase {
    const char* name;
    std::function<void(SimulatedWaveIn&)> breakDevice; // after the status tick read its caps
    std::string text;
};

class WRecordOpenFailureTest : public WRecordTest,
                               public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(WRecordOpenFailureTest, FailedOpen_IsReportedOnceUntilOpenedOrRenamed) {
    const OpenFailureCase& c = GetParam();
    device.setErrorText(4, "The specified device is already allocated.");
    engine.ReadInputCaps();
    c.breakDevice(device);
    unsigned opensWhileShown = 0;
    dialogs.whileShown = [&] {
        const unsigned before = device.openCalls();
        for (int i = 0; i < 3; ++i) { // the status timer keeps ticking under the box
            engine.OpenCapture();
            StatusTick();
            Tick(100);
        }
        opensWhileShown += device.openCalls() - before;
    };

    engine.OpenCapture();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{c.text});
    EXPECT_EQ(opensWhileShown, 0u);
    EXPECT_FALSE(state.Recorder.InputOpen());
    EXPECT_EQ(state.DeviceName, "");
    EXPECT_EQ(view.shownNames.back(), "");

    // Later status ticks try again without repeating the message.
    device.addDevice();
    for (int i = 0; i < 4; ++i)
        StatusTick();
    EXPECT_EQ(dialogs.messages().size(), 1u);
    EXPECT_FALSE(state.Recorder.InputOpen());

    // Record tries the device once more, without repeating its failure, and
    // says that no device is selected.
    EXPECT_EQ(Record(), RecordStart::NoDevice);
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_EQ(dialogs.messages(), (std::vector<std::string>{c.text, "No Audio Device Selected"}));

    // A renamed device is worth a new report.
    device.setDeviceName("USB Microphone");
    StatusTick();
    EXPECT_EQ(dialogs.messages().size(), 3u);

    // After one good open the next failure is reported again.
    device.setOpenResult(MmNoError);
    StatusTick();
    ASSERT_TRUE(state.Recorder.InputOpen());
    EXPECT_EQ(state.DeviceName, "USB Microphone");
    device.setOpenResult(4);
    EXPECT_EQ(Record(), RecordStart::NotStarted);
    EXPECT_FALSE(state.Recorder.InputOpen());
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_EQ(dialogs.messages().size(), 4u);
    EXPECT_EQ(dialogs.messages().back(), "The specified device is already allocated.");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WRecordOpenFailureTest,
    testing::Values(OpenFailureCase{"DeviceRefusesToOpen",
                                    [](SimulatedWaveIn& d) { d.setOpenResult(4); },
                                    "The specified device is already allocated."},
                    OpenFailureCase{"DeviceGoneBeforeTheOpen",
                                    [](SimulatedWaveIn& d) {
                                        d.removeDevice();
                                        d.setOpenResult(4); // once it is back, it stays busy
                                    },
                                    "The specified device identifier is out of range."}),
    [](const testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

// Stop lets the window's messages run between closing the device and
// reading the capture file's length; what arrives then finds the recorder
// stopping and leaves the recording, its length and the device alone.
TEST_F(WRecordTest, WhileStopLetsMessagesRun_RecordStopAndTheDeviceWatchWait) {
    const struct {
        const char* name;
        std::function<void()> meanwhile;
        bool monitorsAfterwards;
        // The reopen after the Stop says that the lost device is gone.
        std::vector<std::string> messages;
    } cases[] = {
        {"Record and Stop pressed",
         [this] {
             EXPECT_EQ(session.Record(dialogs), RecordStart::NotStarted);
             EXPECT_FALSE(session.Stop());
         },
         true,
         {}},
        {"another device became the first",
         [this] {
             device.setDeviceName("Other Input");
             StatusTick();
         },
         true,
         {}},
        {"the device was lost",
         [this] {
             device.removeDevice();
             StatusTick();
         },
         false,
         {"The specified device identifier is out of range."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        device.addDevice();
        device.setDeviceName("Simulated Input");
        StatusTick();
        ASSERT_EQ(Record(), RecordStart::Started);
        RunTicks(24);
        std::optional<RecorderPhase> phase;
        whileMessagesRun = [&] {
            phase = state.Recorder.Phase();
            c.meanwhile();
        };
        Stop();
        whileMessagesRun = nullptr;

        EXPECT_EQ(phase, RecorderPhase::Stopping);
        const std::vector<std::uint8_t> file = CaptureFile();
        ASSERT_EQ(file.size(), 24u * BlockBytes);
        for (std::uint32_t n = 1; n <= 24; ++n)
            EXPECT_TRUE(HoldsRecordedBlock(file, n, n));
        EXPECT_EQ(state.LengthBlocks, 24u);
        EXPECT_EQ(state.BlocksShown, 24u);
        EXPECT_EQ(state.Recorder.Phase(),
                  c.monitorsAfterwards ? RecorderPhase::Monitoring : RecorderPhase::NoDevice);
        EXPECT_EQ(dialogs.messages(), c.messages);
    }
}

TEST_F(WRecordTest, DeviceRemovedWhileRecording_KeepsTheCompleteBlocks) {
    StatusTick();
    Record();
    RunTicks(30);
    device.advance(50);
    device.removeDevice();
    device.advance(500);
    const StatusReport report = StatusTick();

    EXPECT_TRUE(report.RecordingEnded);
    EXPECT_FALSE(report.DeviceSelected);
    EXPECT_EQ(report.StopReason, "录音已停止：声音输入在 00:00:03 时丢失。已录下的声音都保留着。");
    EXPECT_EQ(view.shownNames.back(), "");
    EXPECT_EQ(state.LengthBlocks, 30u);
    EXPECT_EQ(state.BlocksShown, 30u);
    EXPECT_FALSE(state.Recorder.InputOpen());
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_FALSE(device.isOpen());
    const std::vector<std::uint8_t> file = CaptureFile();
    ASSERT_EQ(file.size(), 30u * BlockBytes);
    for (std::uint32_t n = 1; n <= 30; ++n)
        EXPECT_TRUE(HoldsRecordedBlock(file, n, n));
}

// A sound server moves the stream to its new default source and the device's
// name changes: the name follows, the recording goes on from the same stream.
TEST_F(WRecordTest, DeviceRenamedWhileRecording_ShowsTheNewNameWithoutReopening) {
    StatusTick();
    Record();
    RunTicks(10);
    const unsigned opens = device.openCalls();
    device.setDeviceName("USB Microphone");
    const StatusReport report = StatusTick();
    RunTicks(10);

    EXPECT_TRUE(report.Recording);
    EXPECT_FALSE(report.RecordingEnded);
    EXPECT_EQ(state.DeviceName, "USB Microphone");
    EXPECT_EQ(view.shownNames.back(), "USB Microphone");
    EXPECT_EQ(device.openCalls(), opens);
    EXPECT_TRUE(state.Recorder.IsRecording());
    engine.CloseCapture();
    EXPECT_EQ(state.CapturedBlocks, 20u);
}

// The capture file loses its name in the work folder while recording.
struct LostCaptureCase {
    const char* name;
    int loopHalves; // 0: continuous
    std::function<void(const std::filesystem::path& capture)> lose;
    bool nameTakenByAnother;
};

class WRecordLostCaptureTest : public WRecordTest,
                               public testing::WithParamInterface<LostCaptureCase> {};

TEST_P(WRecordLostCaptureTest, StatusTickStopsAndKeepsTheRecordingInOrderUnderANameOfItsOwn) {
    state.LoopMode = GetParam().loopHalves > 0;
    if (state.LoopMode)
        state.LoopHalves = GetParam().loopHalves;
    StatusTick();
    RunTicks(7);
    Record();
    RunTicks(65);
    device.advance(50);
    const std::uint32_t completeBlocks = CompleteBlocks();
    const std::string capture = state.CaptureFileName;
    GetParam().lose(capture);

    const StatusReport report = StatusTick();

    EXPECT_TRUE(report.RecordingEnded);
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_TRUE(state.Recorder.InputOpen()) << "monitoring again";
    ASSERT_NE(state.CaptureFileName, capture);
    EXPECT_EQ(report.StopReason, "录音文件 " + capture +
                                     " 已被删除或替换，录音已停止。录音已保存在 " +
                                     state.CaptureFileName + "。");
    const std::vector<std::uint8_t> file = CaptureFile();
    const std::uint32_t kept = state.LoopMode
                                   ? static_cast<std::uint32_t>(state.LoopHalves) * BlocksPerHalf
                                   : completeBlocks;
    ASSERT_EQ(state.LengthBlocks, kept);
    ASSERT_EQ(file.size(), std::size_t{kept} * BlockBytes);
    for (std::uint32_t position = 1; position <= kept; ++position) {
        ASSERT_TRUE(HoldsRecordedBlock(file, position, completeBlocks - kept + position));
        ASSERT_TRUE(PeaksDescribe(file, position));
    }
    EXPECT_EQ(session.RecordingRuns().size(), 1u);
    if (GetParam().nameTakenByAnother) {
        EXPECT_EQ(std::filesystem::file_size(capture), 5u) << "the other file stays";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, WRecordLostCaptureTest,
    testing::Values(
        LostCaptureCase{
            "Deleted", 0,
            [](const std::filesystem::path& capture) { std::filesystem::remove(capture); }, false},
        LostCaptureCase{"MovedAway", 0,
                        [](const std::filesystem::path& capture) {
                            std::filesystem::rename(capture, capture.parent_path() / "moved");
                        },
                        false},
        LostCaptureCase{"ReplacedByAnotherFile", 0,
                        [](const std::filesystem::path& capture) {
                            std::filesystem::rename(capture, capture.parent_path() / "moved");
                            std::ofstream(capture) << "other";
                        },
                        true},
        LostCaptureCase{"WorkFolderDeleted", 0,
                        [](const std::filesystem::path& capture) {
                            std::filesystem::remove_all(capture.parent_path());
                        },
                        false},
        LostCaptureCase{
            "LoopThatWrappedDeleted", 2,
            [](const std::filesystem::path& capture) { std::filesystem::remove(capture); }, false}),
    [](const testing::TestParamInfo<LostCaptureCase>& info) { return info.param.name; });

TEST_F(WRecordTest, InputRunningAheadOfTheClock_StopsTheRecordingWithAMessage) {
    StatusTick();
    Record();
    RunTicks(20);
    // A device's half-second buffer handed over at once is within the clock.
    device.runAhead(500);
    RunTicks(5);
    EXPECT_FALSE(StatusTick().RecordingEnded);
    EXPECT_TRUE(state.Recorder.IsRecording());

    device.runAhead(1500);
    RunTicks(5);
    const StatusReport report = StatusTick();

    EXPECT_TRUE(report.RecordingEnded);
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_EQ(report.StopReason,
              "录音输入送来的声音比实时更快（设备没有时钟，或输入已结束），录音已停止。");
    EXPECT_EQ(state.LengthBlocks, BlocksInBytes(std::filesystem::file_size(state.CaptureFileName)));
}

TEST_F(WRecordTest, RecordingWithoutAStream_CapturesWithoutWriting) {
    StatusTick();
    Record();
    state.AudioStream.reset();
    RunTicks(65);
    device.advance(30);
    engine.CloseCapture();
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_EQ(state.CapturedBlocks, 65u);
    EXPECT_EQ(CaptureFile().size(), 0u);
}

struct DiskFullCase {
    const char* name;
    std::size_t capacity;
    unsigned ticks;     // ticks before the stop
    unsigned stopAfter; // ms after the last tick
    std::uint32_t lengthBlocks;
};

class WRecordDiskFullTest : public WRecordTest, public testing::WithParamInterface<DiskFullCase> {};

TEST_P(WRecordDiskFullTest, FailedWrite_EndsTheRecordingAndIsReportedOnce) {
    const DiskFullCase& c = GetParam();
    StatusTick();
    Record();
    auto disk = std::make_unique<SmallDisk>(c.capacity);
    SmallDisk& written = *disk;
    state.AudioStream = std::move(disk);
    dialogs.whileShown = [&] { RunTicks(25); };

    RunTicks(c.ticks);
    device.advance(c.stopAfter);
    Stop();
    RunTicks(50); // monitoring goes on

    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{"Write error in \"Tovrik.raw\": No space left on device"});
    EXPECT_EQ(view.recordingsEnded, 1);
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_TRUE(state.Recorder.InputOpen());
    EXPECT_EQ(state.LengthBlocks, c.lengthBlocks);
    const int writesAfterFailure = written.writes;
    RunTicks(50);
    EXPECT_EQ(written.writes, writesAfterFailure);
    for (std::uint32_t n = 1; n <= c.lengthBlocks; ++n)
        EXPECT_TRUE(HoldsRecordedBlock(written.bytes, n, n));
}

TEST_F(WRecordTest, EachHalfAndTheBlocksDrainedAtStop_AreHandedToTheDiskAsTheyAreWritten) {
    StatusTick();
    Record();
    auto disk = std::make_unique<SmallDisk>(std::size_t{1} << 30);
    SmallDisk& written = *disk;
    state.AudioStream = std::move(disk);

    RunTicks(50);
    EXPECT_EQ(written.syncedSizes,
              (std::vector<std::size_t>{HalfBufferBytes, 2 * HalfBufferBytes}));
    device.advance(350);
    Stop();
    EXPECT_EQ(written.syncedSizes,
              (std::vector<std::size_t>{HalfBufferBytes, 2 * HalfBufferBytes,
                                        2 * HalfBufferBytes + 13 * BlockBytes}));
}

TEST_F(WRecordTest, FailedSync_EndsTheRecordingAndIsReportedOnce) {
    StatusTick();
    Record();
    auto disk = std::make_unique<SmallDisk>(std::size_t{1} << 30);
    disk->failSync = true;
    state.AudioStream = std::move(disk);

    RunTicks(50);

    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{"Write error in \"Tovrik.raw\": Input/output error"});
    EXPECT_EQ(view.recordingsEnded, 1);
    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_EQ(state.LengthBlocks, BlocksPerHalf);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, WRecordDiskFullTest,
    testing::Values(
        // The third half does not fit: the tick that writes it ends the recording.
        DiskFullCase{"FullDuringATick", 2 * HalfBufferBytes + 5 * BlockBytes + 100, 100, 30, 45},
        // The halves fit, the Blocks drained at the stop only partly.
        DiskFullCase{"FullDuringTheDrain", HalfBufferBytes + 2 * BlockBytes, 24, 50, 22}),
    [](const testing::TestParamInfo<DiskFullCase>& info) { return info.param.name; });

// The session's own stops of a running recording: 100 seconds of room is
// enough, 99 are not; 10 hours of queued Blocks end it too. Each stop ends
// the recording as Stop does and tells why; the elapsed time is that of the
// tick before the stop.
TEST_F(WRecordTest, StatusTick_StopsARecordingThatRunsOutOfRoomOrTime) {
    struct Case {
        const char* name;
        std::int64_t freeSeconds;
        bool tenHoursQueued;
        std::string stopReason; // empty: the recording goes on
    };
    const Case cases[] = {
        {"room for 100 seconds", 100, false, ""},
        {"room for 99 seconds", 99, false, "There is no space on drive /"},
        {"ten hours queued", 1000, true, "Recording was stopped"},
    };
    state.ProgramDrive = '/';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusTick();
        ASSERT_EQ(Record(), RecordStart::Started);
        RunTicks(30);
        device.advance(50);
        if (c.tenHoursQueued)
            state.QueuedBlocks += MaxRecordingBlocks;
        machine.freeBytesValue = c.freeSeconds * BytesPerSecond;

        const StatusReport report = StatusTick();

        EXPECT_TRUE(report.DeviceSelected);
        EXPECT_TRUE(report.Recording);
        EXPECT_EQ(report.FreeBytes, machine.freeBytesValue);
        EXPECT_EQ(machine.freeBytesFolder, state.WorkFolder);
        EXPECT_EQ(state.ElapsedText, "00:00:03");
        EXPECT_EQ(report.StopReason, c.stopReason);
        EXPECT_EQ(report.RecordingEnded, !c.stopReason.empty());
        EXPECT_EQ(state.Recorder.IsRecording(), c.stopReason.empty());
        EXPECT_TRUE(state.Recorder.InputOpen()) << "monitoring or recording";
        if (report.RecordingEnded) {
            EXPECT_EQ(state.LengthBlocks, 30u) << "the Blocks drained at the stop count";
            EXPECT_EQ(CaptureFile().size(), 30u * BlockBytes);
        }
        Stop();
        EXPECT_FALSE(state.Recorder.IsRecording());
    }
    EXPECT_TRUE(dialogs.messages().empty()) << "the window says why, not the session";
}

TEST_F(WRecordTest, StatusTick_WithoutADevice_LooksNoFurther) {
    device.setDeviceCount(0);
    const StatusReport report = StatusTick();
    EXPECT_FALSE(report.DeviceSelected);
    EXPECT_FALSE(report.Recording);
    EXPECT_EQ(device.openCalls(), 0u);

    device.setDeviceCount(1);
    EXPECT_TRUE(StatusTick().DeviceSelected);
    EXPECT_TRUE(state.Recorder.InputOpen());
    EXPECT_EQ(view.shownNames.back(), "Simulated Input");
}

// A continuous recording's time bar grows once 90 % of it is used; a loop
// recording's time bar is redrawn when the ring is complete.
TEST_F(WRecordTest, StatusTick_ReportsTheTimeBarsGrowthAndTheCompletedLoop) {
    state.TimeScaleMinutes = 3;
    StatusTick();
    Record();
    state.AudioStream.reset(); // five minutes need not be written
    std::vector<std::uint32_t> grewAtBlocks;
    for (int tick = 0; tick < 5 * 60 * 2; ++tick) {
        RunTicks(5);
        if (StatusTick().TimeScaleGrew)
            grewAtBlocks.push_back(state.BlocksShown);
    }
    // At 90 % of 3 minutes, then of 5.
    EXPECT_EQ(grewAtBlocks, (std::vector<std::uint32_t>{1620, 2700}));
    EXPECT_EQ(state.TimeScaleMinutes, 10);
    Stop();

    state.LoopMode = true;
    state.LoopHalves = 4;
    Record();
    std::vector<std::uint32_t> completedAtBlocks;
    for (int tick = 0; tick < 40; ++tick) {
        RunTicks(5);
        const StatusReport report = StatusTick();
        EXPECT_FALSE(report.TimeScaleGrew);
        if (report.LoopCompleted)
            completedAtBlocks.push_back(CompleteBlocks());
    }
    EXPECT_EQ(state.TimeScaleMinutes, 10) << "a loop keeps its time bar";
    // The fourth half of 20 Blocks, written at Block 80, completes the ring
    // until the next half starts the next pass at Block 100.
    EXPECT_EQ(completedAtBlocks, (std::vector<std::uint32_t>{80, 85, 90, 95, 160, 165, 170, 175}));
}

// Save As takes the recording as captured: a wrapped loop from its oldest
// Block, each run at its place in the capture file.
TEST_F(WRecordTest, RecordingRuns_FollowTheCaptureOrder) {
    struct Case {
        const char* name;
        bool loopMode;
        std::uint32_t lengthBlocks;
        std::uint32_t blocksShown;
        std::vector<SourceRun> runs; // without source and name
    };
    const Case cases[] = {
        {"continuous", false, 45, 45, {{nullptr, {}, 1, 45, 0}}},
        {"loop before the wrap", true, 30, 30, {{nullptr, {}, 1, 30, 0}}},
        {"wrapped loop",
         true,
         80,
         30,
         {{nullptr, {}, 1, 50, 30 * BlockBytes}, {nullptr, {}, 51, 30, 0}}},
        {"loop wrapped at the ring's end", true, 80, 0, {{nullptr, {}, 1, 80, 0}}},
        {"nothing recorded", false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.LoopMode = c.loopMode;
        state.LengthBlocks = c.lengthBlocks;
        state.BlocksShown = c.blocksShown;
        std::vector<SourceRun> runs = session.RecordingRuns();
        for (SourceRun& run : runs) {
            EXPECT_EQ(run.Source, state.AudioStream.get());
            EXPECT_EQ(run.SourceName, state.CaptureFileName);
            run.Source = nullptr;
            run.SourceName.clear();
        }
        EXPECT_EQ(runs, c.runs);
    }
}

// Pause and Resume, each in the middle of a Block: the capture file holds the
// Blocks complete at the Pause, then those that began after the Resume, in
// order and without a gap; the input meanwhile moves only the meters. A loop
// ring pauses the same way, also when it wraps inside a half.
TEST_F(WRecordTest, PausedRecording_KeepsTheBlocksBeforeThePauseAndAfterTheResume) {
    struct Case {
        const char* name;
        int loopHalves; // 0: no loop
        unsigned ticksBefore, ticksPaused, ticksAfter;
    };
    const Case cases[] = {
        {"continuous", 0, 23, 17, 31},
        {"loop, no wrap", 2, 12, 10, 15},
        {"loop wrapping inside a half", 2, 23, 17, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.LoopMode = c.loopHalves > 0;
        state.LoopHalves = std::max(c.loopHalves, 1);
        StatusTick();
        ASSERT_EQ(Record(), RecordStart::Started);
        RunTicks(c.ticksBefore);
        device.advance(50);
        ASSERT_TRUE(session.Pause());
        EXPECT_FALSE(session.Pause()) << "paused already";
        const std::uint32_t keptBefore = CompleteBlocks();

        Tick(50);
        const std::size_t timeMarks = view.blocksShown.size();
        const int meterDraws = view.meterDraws;
        RunTicks(c.ticksPaused);
        EXPECT_EQ(state.BlocksShown, keptBefore) << "the time bar holds";
        EXPECT_EQ(state.CapturedBlocks, keptBefore) << "the elapsed time holds";
        EXPECT_EQ(view.blocksShown.size(), timeMarks);
        EXPECT_GE(view.meterDraws, meterDraws + static_cast<int>(c.ticksPaused));
        EXPECT_TRUE(state.Recorder.IsRecording());

        device.advance(50);
        ASSERT_TRUE(session.Resume());
        // The Block under way at the Resume began while paused.
        const std::uint32_t firstAfter = CompleteBlocks() + 2;
        Tick(50);
        RunTicks(c.ticksAfter);
        device.advance(50);
        std::vector<std::uint64_t> kept;
        for (std::uint64_t n = 1; n <= keptBefore; ++n)
            kept.push_back(n);
        for (std::uint64_t n = firstAfter; n <= CompleteBlocks(); ++n)
            kept.push_back(n);
        if (!state.LoopMode) {
            EXPECT_LE(state.QueuedBlocks, state.CapturedBlocks + CaptureBufferCount)
                << "the 10-hour stop counts the kept Blocks";
        }
        Stop();

        const std::uint64_t ring = state.LoopMode ? 2u * BlocksPerHalf : kept.size();
        ASSERT_EQ(state.LengthBlocks, std::min<std::uint64_t>(kept.size(), ring));
        const std::vector<std::uint8_t> file = CaptureFile();
        ASSERT_EQ(file.size(), std::size_t{state.LengthBlocks} * BlockBytes);
        std::vector<std::uint8_t> document;
        for (const SourceRun& run : session.RecordingRuns())
            document.insert(document.end(), file.begin() + run.Offset,
                            file.begin() + run.Offset + std::int64_t{run.Blocks} * BlockBytes);
        const std::size_t oldest = kept.size() - state.LengthBlocks;
        for (std::uint32_t position = 1; position <= state.LengthBlocks; ++position) {
            ASSERT_TRUE(HoldsRecordedBlock(document, position, kept[oldest + position - 1]));
            ASSERT_TRUE(PeaksDescribe(file, position));
        }
    }
}

// Record and Stop as the window's buttons run them.
TEST_F(WRecordTest, Record_NeedsADeviceButNotTheFirstStatusTick) {
    device.setDeviceCount(0);
    EXPECT_EQ(Record(), RecordStart::NoDevice);
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"No Audio Device Selected"});
    EXPECT_FALSE(std::filesystem::exists(state.CaptureFileName));

    // The device came, and Record comes before the status tick that would open it.
    device.setDeviceCount(1);
    EXPECT_EQ(Record(), RecordStart::Started);
    EXPECT_EQ(state.DeviceName, "Simulated Input");
    RunTicks(20);
    EXPECT_TRUE(session.Stop());
    EXPECT_FALSE(session.Stop()) << "nothing runs any more";
    EXPECT_EQ(state.LengthBlocks, 20u);
    EXPECT_EQ(dialogs.messages().size(), 1u);
}

// A recovered recording stays where it is when a new recording starts in
// "Tovrik.raw"; a capture file that cannot be created is said, and the
// device monitors again.
TEST_F(WRecordTest, Record_StartsAFreshCaptureFileAndLeavesOthersAlone) {
    StatusTick();
    const std::filesystem::path recovered = dir / "Tovrik-kept.raw";
    std::ofstream(recovered) << "kept";
    state.CaptureFileName = recovered.string();
    ASSERT_EQ(Record(), RecordStart::Started);
    RunTicks(5);
    Stop();
    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
    EXPECT_EQ(std::filesystem::file_size(recovered), 4u);
    EXPECT_EQ(CaptureFile().size(), 5u * BlockBytes);

    std::filesystem::remove(state.CaptureFileName);
    std::filesystem::create_directory(dir / "Tovrik.raw"); // cannot be removed or created
    std::ofstream(dir / "Tovrik.raw" / "inside") << "x";
    EXPECT_EQ(Record(), RecordStart::NotStarted);
    EXPECT_EQ(state.AudioStream, nullptr);
    EXPECT_EQ(state.LengthBlocks, 0u);
    EXPECT_TRUE(state.Recorder.InputOpen()) << "monitoring again";
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("Tovrik.raw"), std::string::npos);
}

} // namespace
} // namespace tovrik
