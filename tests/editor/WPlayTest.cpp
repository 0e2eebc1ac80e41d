// Tests of the playback engine on the simulated output.

#include "recorder/editor/WPlay.h"

#include "recorder/core/WorkFiles.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SimulatedWaveOut.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace tovrik {
namespace {

using test::ScriptedDialogs;
using test::SimulatedWaveOut;
using test::TempDir;

// The two bases keep every edit Block unlike every capture Block used here. Capture left samples
// reach at most 0 + 3 × 800 + 49 = 2449, far below 20000.
constexpr std::int16_t CaptureBase = 0;
constexpr std::int16_t EditBase = 20000;
constexpr int SampleSpread = 50;

// Left sample of frame f of source Block b: base + 3b + f mod 50; the right
// sample is its negation. Every Block differs from every other, and its
// extremes are known: left base + 3b .. base + 3b + 49.
std::vector<std::uint8_t> PatternBlock(std::uint32_t block, std::int16_t base) {
    std::vector<std::uint8_t> bytes(BlockBytes);
    for (std::uint32_t frame = 0; frame < FramesPerBlock; ++frame) {
        // For example, Block 3 with base 0 has left samples 9..58, cycling every 50 frames, and
        // right samples −9..−58.
        const auto left = static_cast<std::int16_t>(base + 3 * block + frame % SampleSpread);
        // Each frame is 4 bytes, with the left sample at offset 0 and the right sample at offset
        // 2.
        WriteSample(bytes.data() + 4 * frame, left);
        WriteSample(bytes.data() + 4 * frame + 2, static_cast<std::int16_t>(-left));
    }
    return bytes;
}

// Gives the left channel's highest and lowest, then the right channel's. Since right = −left, the
// right's highest is −low. Block 3 with base 0 gives {58, 9, −9, −58}.
BlockExtremes PatternExtremes(std::uint32_t block, std::int16_t base) {
    const auto low = static_cast<std::int16_t>(base + 3 * block);
    const auto high = static_cast<std::int16_t>(low + SampleSpread - 1);
    return {high, low, static_cast<std::int16_t>(-low), static_cast<std::int16_t>(-high)};
}

void Append(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
}

// Both ends are included: Range(20, 40) holds 21 numbers. last must be at least first, because
// last − first + 1 is unsigned; the read-failure test builds its empty list by hand for this
// reason.
std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> numbers(last - first + 1);
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

class WPlayFixture : public testing::Test {
public:
    // SetWorkFileNames reads WorkFolder, so WorkFolder is set first. MakeDocument later writes to
    // the capture file name that state holds after this call.
    WPlayFixture() {
        state.WorkFolder = dir.path().string();
        SetWorkFileNames(state);
        state.Editor.Apply(EditorEvent::Opened);
    }

    // A capture file of `fileBlocks` pattern Blocks and a document of
    // `documentBlocks` Blocks over it (level 0), as the editor opens it.
    void MakeDocument(std::uint32_t fileBlocks, std::uint32_t documentBlocks) {
        // Capture Block b holds PatternBlock(b), numbered from 1, so played bytes can be compared
        // with CaptureBytes by number. The stream is opened only after the write, so it sees the
        // whole file. A documentBlocks larger than fileBlocks leaves document Blocks with no bytes
        // behind them, which the read-failure test relies on.
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t b = 1; b <= fileBlocks; ++b)
            Append(bytes, PatternBlock(b, CaptureBase));
        std::ofstream(state.CaptureFileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        state.AudioStream =
            std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::Read);
        state.LengthBlocks = documentBlocks;
        document.Segments.BuildLevelZero(documentBlocks, false, documentBlocks);
    }
    void MakeDocument(std::uint32_t blocks) { MakeDocument(blocks, blocks); }

    // The bytes of capture Blocks first..last.
    static std::vector<std::uint8_t> CaptureBytes(std::uint32_t first, std::uint32_t last) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t b = first; b <= last; ++b)
            Append(bytes, PatternBlock(b, CaptureBase));
        return bytes;
    }

    // Ticks every 100 ms of simulated time, as the editor's timer does.
    void Run(unsigned milliseconds) {
        // Rounds up to whole ticks, so Run(150) advances 200 ms in two ticks. Device time moves
        // before each tick, so the tick sees the Blocks that finished in that interval.
        for (unsigned elapsed = 0; elapsed < milliseconds; elapsed += 100) {
            device.advance(100);
            play.PlaybackTick();
        }
    }

    // Ticks until the playback has ended; at most `limitMs` of simulated time.
    void RunToEnd(unsigned limitMs) {
        // IsPlaying is checked before each step, so no tick runs after the end. The limit only
        // bounds a playback that never ends.
        for (unsigned elapsed = 0; play.IsPlaying() && elapsed < limitMs; elapsed += 100) {
            device.advance(100);
            play.PlaybackTick();
        }
        ASSERT_FALSE(play.IsPlaying()) << "still playing after " << limitMs << " ms";
    }

    // What the device played from byte `from` on.
    std::vector<std::uint8_t> PlayedSince(std::size_t from) const {
        // The device's logs keep growing across playbacks. Tests note their sizes before a new
        // start and compare only what came after.
        return {device.playedBytes().begin() + static_cast<std::ptrdiff_t>(from),
                device.playedBytes().end()};
    }
    std::vector<std::uint32_t> PlayedUsersSince(std::size_t from) const {
        return {device.playedUsers().begin() + static_cast<std::ptrdiff_t>(from),
                device.playedUsers().end()};
    }

    // Members are built in this order and destroyed in reverse. state comes before the document
    // that reads it, and device and dialogs come before play. play is destroyed first, while the
    // device it closes still exists.
    TempDir dir;
    SharedState state;
    EditDocument document{state};
    SimulatedWaveOut device;
    ScriptedDialogs dialogs;
    int messagesRun = 0;
    std::function<void()> duringMessages;
    // play runs this callback when it lets messages run at the end of a playback. It counts the
    // calls and runs duringMessages once that is set, so a test can start a new playback from
    // inside it.
    WPlay play{state, document, device, dialogs, [this] {
                   ++messagesRun;
                   if (duringMessages)
                       duringMessages();
               }};
};

using WPlayDevice = WPlayFixture;

TEST_F(WPlayDevice, Open_UsesTheDocumentFormatOnce) {
    // The second call finds the output already open and does not reopen it.
    play.OpenPlayback();
    play.OpenPlayback();

    EXPECT_TRUE(play.OutputOpen());
    EXPECT_EQ(device.openCalls(), 1u);
    // PCM, 2 channels, 44100 Hz, 176400 bytes/s, 4-byte frames, 16 bits.
    EXPECT_EQ(device.lastFormat(), (WaveFormat{1, 2, 44100, 176400, 4, 16}));
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(WPlayDevice, OpenFailure_ShowsTheDeviceTextOncePerAttemptAndLeavesPlaybackSilent) {
    MakeDocument(100);
    device.setOpenResult(SimulatedWaveOut::BadDeviceId);
    device.setErrorText(SimulatedWaveOut::BadDeviceId, "No output device is installed.");
    device.setVolume(0x12345678);

    // The failure is reported through dialogs with the device's error text for the result code.
    play.OpenPlayback();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"No output device is installed."});
    EXPECT_FALSE(play.OutputOpen());

    // With no output, starts, ticks and stops change nothing. Nothing plays, the volume reads 0,
    // and a set volume never reaches the device, whose own value stays as set above.
    play.StartPlayAll();
    EXPECT_FALSE(play.IsPlaying());
    state.SelStart = 10;
    state.SelEnd = 20;
    play.StartPlaySelection();
    EXPECT_FALSE(play.IsPlaying());
    play.PlaybackTick();
    EXPECT_EQ(play.GetPlaybackVolume(), 0u);
    play.SetPlaybackVolume(0);
    EXPECT_EQ(device.volume(), 0x12345678u);
    play.StopPlayback();
    play.ClosePlayback();

    // An open after a failure tries the device again and reports again.
    play.OpenPlayback();
    EXPECT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(device.openCalls(), 2u);
}

TEST_F(WPlayDevice, VolumeWhileOpen_IsTheDeviceVolume) {
    play.OpenPlayback();
    play.SetPlaybackVolume(0x8000FFFF);

    EXPECT_EQ(device.volume(), 0x8000FFFFu);
    EXPECT_EQ(play.GetPlaybackVolume(), 0x8000FFFFu);
}

TEST_F(WPlayDevice, CloseDuringPlayback_FlushesUnpreparesAndClosesTheDevice) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();
    // After 500 ms Blocks are still queued, so the close has to flush and unprepare them before
    // the simulated device agrees to close.
    Run(500);

    // The simulated device refuses to close with buffers still queued.
    ASSERT_NO_THROW(play.ClosePlayback());
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(play.OutputOpen());
    EXPECT_FALSE(play.IsPlaying());
}

TEST(WPlayLifetime, Destroyed_ClosesTheDeviceItQueuedBuffersOn) {
    TempDir dir;
    SharedState state;
    state.CaptureFileName = (dir / "Tovrik.raw").string();
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t b = 1; b <= 50; ++b)
        Append(bytes, PatternBlock(b, CaptureBase));
    std::ofstream(state.CaptureFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    state.AudioStream = std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::Read);
    state.LengthBlocks = 50;
    state.Editor.Apply(EditorEvent::Opened);
    EditDocument document{state};
    document.Segments.BuildLevelZero(50, false, 50);
    SimulatedWaveOut device;
    ScriptedDialogs dialogs;
    {
        // play lives only in this scope. Its destructor runs with 40 buffers queued on an open
        // device and must leave the device closed with an empty queue.
        WPlay play{state, document, device, dialogs, [] {}};
        play.OpenPlayback();
        play.StartPlayAll();
        play.PlaybackTick();
        // 50 Blocks are enough to fill all 40 slots on the first tick.
        ASSERT_EQ(device.queuedUsers().size(), 40u);
    }
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(device.queuedUsers().empty());
}

using WPlayAll = WPlayFixture;

TEST_F(WPlayAll, FirstTick_QueuesBlocksOneToForty) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    EXPECT_TRUE(play.IsPlaying());
    EXPECT_TRUE(device.queuedUsers().empty()) << "a start queues nothing before the tick";

    // The start only arms playback; this first tick fills the 40 slots with Blocks 1..40. PlayTo
    // is the document's last Block.
    play.PlaybackTick();

    EXPECT_EQ(device.queuedUsers(), Range(1, 40));
    EXPECT_EQ(play.NextPlayBlock(), 41u);
    EXPECT_EQ(play.PlayPosition(), 1u);
    EXPECT_EQ(play.PlayTo(), 100u);
}

TEST_F(WPlayAll, AfterTwoSeconds_TheFirstHalfReceivesBlocks41To60) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();

    // These expectations take each Block to last 100 ms. The slots form two halves of 20, and the
    // half holding Blocks 1..20 is refilled only once all 20 are done. So at 1900 ms nothing new
    // is queued, and at 2000 ms Blocks 41..60 follow 21..40.
    device.advance(1900);
    play.PlaybackTick();
    EXPECT_EQ(device.queuedUsers(), Range(20, 40)) << "refilled before its last Block finished";
    EXPECT_EQ(play.PlayPosition(), 19u);

    device.advance(100);
    play.PlaybackTick();
    EXPECT_EQ(device.queuedUsers(), Range(21, 60));
    EXPECT_EQ(play.PlayPosition(), 20u);
    EXPECT_EQ(play.NextPlayBlock(), 61u);
}

TEST_F(WPlayAll, HundredBlocks_PlaysTheFileWithoutAGapAndEndsAtTheTickAfterBlock100) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();

    // The first tick plus 9900 ms leaves Blocks 1..99 finished.
    Run(9900);
    EXPECT_TRUE(play.IsPlaying()) << "Block 100 has not finished yet";
    EXPECT_EQ(play.PlayPosition(), 99u);
    EXPECT_EQ(messagesRun, 0);

    // The tick after Block 100 ends the playback. It runs the messages once and sets NextPlayBlock
    // to 0.
    Run(100);
    EXPECT_FALSE(play.IsPlaying());
    EXPECT_EQ(play.PlayPosition(), 100u);
    EXPECT_EQ(play.NextPlayBlock(), 0u);
    EXPECT_EQ(messagesRun, 1);
    EXPECT_EQ(device.playedUsers(), Range(1, 100));
    EXPECT_TRUE(device.playedBytes() == CaptureBytes(1, 100));
    EXPECT_TRUE(device.queuedUsers().empty());

    // Ticks after the end neither play anything more nor run the messages again.
    const std::size_t playedBefore = device.playedBytes().size();
    Run(1000);
    EXPECT_EQ(device.playedBytes().size(), playedBefore);
    EXPECT_EQ(messagesRun, 1);
}

TEST_F(WPlayAll, LateTicks_StillPlayEveryBlockOnceInOrder) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();

    // Ticks 1.5 s apart: each half is refilled while the other still plays.
    for (int tick = 0; tick < 10 && play.IsPlaying(); ++tick) {
        // Each half lasts 2 s, so ticks 1.5 s apart land at least once in every half's span. At
        // 3000 ms Blocks 1..30 are done, and 41..60 go into the first half while 31..40 still
        // play.
        device.advance(1500);
        play.PlaybackTick();
    }

    EXPECT_FALSE(play.IsPlaying());
    EXPECT_EQ(device.playedUsers(), Range(1, 100));
    EXPECT_TRUE(device.playedBytes() == CaptureBytes(1, 100));
}

TEST_F(WPlayAll, Meter_FollowsTheLastFinishedBlock) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();
    EXPECT_EQ(play.MeterLevels(), BlockExtremes{}) << "nothing finished yet";

    struct Step {
        unsigned advanceMs;
        std::uint32_t lastFinished;
    };
    // 300 ms finishes Block 3. 50 ms more falls inside Block 4, so the meter still shows Block 3.
    // At 400 ms Block 4 is done. The meter shows only a whole, finished Block's extremes.
    const Step steps[] = {{300, 3}, {50, 3}, {50, 4}, {1600, 20}, {1000, 30}};
    for (const Step& step : steps) {
        device.advance(step.advanceMs);
        play.PlaybackTick();
        SCOPED_TRACE("last finished Block " + std::to_string(step.lastFinished));
        EXPECT_EQ(play.PlayPosition(), step.lastFinished);
        EXPECT_EQ(play.MeterLevels(), PatternExtremes(step.lastFinished, CaptureBase));
    }
}

using WPlaySelection = WPlayFixture;

TEST_F(WPlaySelection, AfterAWholePlayback_PlaysExactlyBlocks500To510) {
    MakeDocument(600);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();
    // A whole 600-Block playback runs first, so its slots have already been used when the
    // selection starts.
    RunToEnd(61000);
    const std::size_t bytesBefore = device.playedBytes().size();
    const std::size_t usersBefore = device.playedUsers().size();

    state.SelStart = 500;
    state.SelEnd = 510;
    play.StartPlaySelection();
    play.PlaybackTick();
    // SelEnd is included: 500..510 is eleven Blocks, or 1100 ms.
    EXPECT_EQ(device.queuedUsers(), Range(500, 510));

    Run(1000);
    EXPECT_TRUE(play.IsPlaying()) << "Block 510 has not finished yet";
    Run(100);
    EXPECT_FALSE(play.IsPlaying());
    EXPECT_EQ(PlayedUsersSince(usersBefore), Range(500, 510));
    EXPECT_TRUE(PlayedSince(bytesBefore) == CaptureBytes(500, 510));
}

TEST_F(WPlaySelection, WithoutASelection_PlaysFromThePointToTheEnd) {
    MakeDocument(800);
    // An empty selection plays from that point to the document's last Block. 700..800 is 101
    // Blocks, or 10.1 s, which fits the 11 s limit.
    state.SelStart = state.SelEnd = 700;
    play.OpenPlayback();
    play.StartPlaySelection();
    EXPECT_EQ(play.PlayFrom(), 700u);
    EXPECT_EQ(play.PlayTo(), 800u);

    play.PlaybackTick();
    RunToEnd(11000);

    EXPECT_EQ(device.playedUsers(), Range(700, 800));
    EXPECT_TRUE(device.playedBytes() == CaptureBytes(700, 800));
}

TEST_F(WPlaySelection, ReachingOnePastTheEnd_EndsWithTheDocument) {
    MakeDocument(60);
    state.SelStart = 51;
    state.SelEnd = 61; // as a paste of ten Blocks at the end selects
    play.OpenPlayback();
    play.StartPlaySelection();
    // PlayTo is clamped to the last document Block.
    EXPECT_EQ(play.PlayTo(), 60u);

    play.PlaybackTick();
    RunToEnd(2000);
    EXPECT_EQ(device.playedUsers(), Range(51, 60));
}

TEST_F(WPlaySelection, AcrossCaptureAndEditSegments_PlaysTheDocumentOrderWithoutAGap) {
    MakeDocument(60);
    // CreateWorkFiles comes before WriteEditBlock writes Blocks into the edit file. The edit base
    // keeps these Blocks unlike any capture Block of the same number.
    document.CreateWorkFiles();
    for (std::uint32_t b = 1; b <= 12; ++b)
        document.WriteEditBlock(b, PatternBlock(b, EditBase).data(), PatternExtremes(b, EditBase));
    // Each row reads as first document Block, length, first source Block, and whether the source
    // is the capture file, as the comments on the rows show.
    const std::vector<Segment> rows = {
        {1, 10, 1, true},   // document 1..10: capture 1..10
        {11, 5, 3, false},  // 11..15: Edit.raw 3..7
        {16, 15, 20, true}, // 16..30: capture 20..34
        {31, 3, 1, false},  // 31..33: Edit.raw 1..3
        {34, 20, 41, true}, // 34..53: capture 41..60
    };
    // Rows are filled from index 1, and the level's count and length are kept in step by hand.
    // Level 1 is made both top and edit level, so playback reads it instead of level 0.
    Level& level = document.Segments.Segments[1];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        level.Rows[i + 1] = rows[i];
        level.LevelLength += rows[i].SegLength;
    }
    level.SegCount = static_cast<std::int16_t>(rows.size());
    document.Segments.EditLevel = document.Segments.TopLevel = 1;
    // The document length becomes 10 + 5 + 15 + 3 + 20 = 53.
    state.LengthBlocks = level.LevelLength;

    // Document Blocks 8..43 map to capture 8..10, edit 3..7, capture 20..34, edit 1..3 and capture
    // 41..50 (document 34 → 41, 43 → 50). That is 3 + 5 + 15 + 3 + 10 = 36 Blocks.
    std::vector<std::uint8_t> expected;
    for (std::uint32_t b = 8; b <= 10; ++b)
        Append(expected, PatternBlock(b, CaptureBase));
    for (std::uint32_t b = 3; b <= 7; ++b)
        Append(expected, PatternBlock(b, EditBase));
    for (std::uint32_t b = 20; b <= 34; ++b)
        Append(expected, PatternBlock(b, CaptureBase));
    for (std::uint32_t b = 1; b <= 3; ++b)
        Append(expected, PatternBlock(b, EditBase));
    for (std::uint32_t b = 41; b <= 50; ++b)
        Append(expected, PatternBlock(b, CaptureBase));

    state.SelStart = 8;
    state.SelEnd = 43;
    play.OpenPlayback();
    play.StartPlaySelection();
    play.PlaybackTick();
    RunToEnd(5000);

    // The users are document Block numbers, not source Blocks, so they run 8..43 without a break
    // even where the source jumps.
    EXPECT_EQ(device.playedUsers(), Range(8, 43));
    EXPECT_TRUE(device.playedBytes() == expected);
}

using WPlayStop = WPlayFixture;

TEST_F(WPlayStop, DuringPlayback_SilencesAtOnceAndANewStartBeginsCleanly) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();
    // At 2500 ms Blocks 1..25 are done, and the first half has been refilled with 41..60.
    Run(2500);
    ASSERT_EQ(device.queuedUsers(), Range(26, 60));

    // Stop resets the device at once. Nothing stays queued and nothing plays later.
    play.StopPlayback();
    EXPECT_FALSE(play.IsPlaying());
    EXPECT_TRUE(device.queuedUsers().empty());
    const std::size_t playedAtStop = device.playedBytes().size();
    Run(1000);
    EXPECT_EQ(device.playedBytes().size(), playedAtStop) << "nothing plays after Stop";

    // The slots still hold Blocks 41..60 of the stopped playback, handed
    // back done; none of them may count in the new one.
    const std::size_t usersBefore = device.playedUsers().size();
    state.SelStart = 30;
    state.SelEnd = 35;
    // 30..35 is six Blocks. 500 ms finishes 30..34, and the next 100 ms ends the playback.
    play.StartPlaySelection();
    play.PlaybackTick();
    EXPECT_EQ(device.queuedUsers(), Range(30, 35));
    Run(500);
    EXPECT_TRUE(play.IsPlaying()) << "Block 35 has not finished yet";
    EXPECT_EQ(play.PlayPosition(), 34u);
    Run(100);
    EXPECT_FALSE(play.IsPlaying());
    EXPECT_EQ(PlayedUsersSince(usersBefore), Range(30, 35));
    EXPECT_TRUE(PlayedSince(playedAtStop) == CaptureBytes(30, 35));
}

TEST_F(WPlayStop, StartDuringPlayback_FlushesTheOldBlocksFirst) {
    MakeDocument(100);
    play.OpenPlayback();
    play.StartPlayAll();
    play.PlaybackTick();
    Run(500);
    const unsigned resetsBefore = device.resetCalls();

    state.SelStart = 80;
    state.SelEnd = 85;
    // A start during playback resets the device first. It queues nothing until the next tick.
    play.StartPlaySelection();
    EXPECT_EQ(device.resetCalls(), resetsBefore + 1);
    EXPECT_TRUE(device.queuedUsers().empty());

    play.PlaybackTick();
    EXPECT_EQ(device.queuedUsers(), Range(80, 85));
}

TEST_F(WPlayStop, PlayClickedWhileTheEndLetsMessagesRun_StartsTheNewPlayback) {
    MakeDocument(100);
    state.SelStart = 10;
    state.SelEnd = 20;
    play.OpenPlayback();
    play.StartPlaySelection();
    play.PlaybackTick();
    // This runs once, from inside the end of the 10..20 playback, and starts a new selection
    // there. That end must leave the new playback running rather than stop it.
    duringMessages = [this] {
        duringMessages = nullptr;
        state.SelStart = 50;
        state.SelEnd = 55;
        play.StartPlaySelection();
    };

    // 10..20 is eleven Blocks, so 1100 ms ends it.
    Run(1100);
    ASSERT_EQ(messagesRun, 1) << "the first playback has ended";

    EXPECT_TRUE(play.IsPlaying());
    EXPECT_EQ(play.PlayFrom(), 50u);
    // The new start has queued nothing yet, so the next tick fills from Block 50.
    EXPECT_EQ(play.NextPlayBlock(), 50u);
    play.PlaybackTick();
    EXPECT_EQ(device.queuedUsers(), Range(50, 55));
}

using WPlayShortDocument = WPlayFixture;

TEST_F(WPlayShortDocument, NoneOrOneBlock_TicksDoNothingUntilStop) {
    // One fixture serves both counts, and the second OpenPlayback finds the output already open.
    // With 0 or 1 Block nothing is queued, but playback stays on at position 1 until Stop.
    for (const std::uint32_t blocks : {0u, 1u}) {
        SCOPED_TRACE(std::to_string(blocks) + " Blocks");
        MakeDocument(blocks);
        play.OpenPlayback();
        play.StartPlayAll();
        Run(1000);

        EXPECT_TRUE(play.IsPlaying());
        EXPECT_EQ(play.PlayPosition(), 1u);
        EXPECT_TRUE(device.queuedUsers().empty());
        EXPECT_TRUE(device.playedBytes().empty());
        play.StopPlayback();
        EXPECT_FALSE(play.IsPlaying());
    }
}

using WPlayReadFailure = WPlayFixture;

TEST_F(WPlayReadFailure, ABlockPastTheEndOfItsFile_StopsAndReportsOnce) {
    struct Case {
        const char* name;
        std::uint32_t fileBlocks;
        std::uint32_t lastPlayed; // Blocks played whole before the stop
    };
    // The file ends within the first fill, or within a later refill.
    const Case cases[] = {{"first fill", 30, 0}, {"refill", 50, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDocument(c.fileBlocks, 60);
        // The device logs and the dialogs persist across cases. The dialogs are cleared, and the
        // played list is read from its size before this case.
        dialogs.calls.clear();
        const std::size_t usersBefore = device.playedUsers().size();
        play.OpenPlayback();
        play.StartPlayAll();

        ASSERT_NO_THROW(play.PlaybackTick());
        // 40 ticks of 100 ms cover both failures, and the loop stops as soon as playback ends.
        for (int tick = 0; tick < 40 && play.IsPlaying(); ++tick) {
            device.advance(100);
            ASSERT_NO_THROW(play.PlaybackTick());
        }

        EXPECT_FALSE(play.IsPlaying());
        EXPECT_TRUE(device.queuedUsers().empty());
        // Range(1, 0) would wrap around, so the empty case is spelled out.
        EXPECT_EQ(PlayedUsersSince(usersBefore),
                  c.lastPlayed == 0 ? std::vector<std::uint32_t>{} : Range(1, c.lastPlayed));
        ASSERT_EQ(dialogs.messages().size(), 1u);
        // The report names the capture file.
        EXPECT_NE(dialogs.messages().front().find("Tovrik.raw"), std::string::npos)
            << dialogs.messages().front();
        // Further ticks after the failure add no second report.
        Run(3000);
        EXPECT_EQ(dialogs.messages().size(), 1u);
    }
}

} // namespace
} // namespace tovrik
