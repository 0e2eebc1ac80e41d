// The editor window's editing, effect and playback commands, driven through
// its menu items, tool buttons and handlers on a simulated output device.
#include "tests/editor/EditorWindowFixture.h"
#include "tests/support/CountingStream.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tovrik {
namespace {

using test::CountingStream;
using test::EditorWindow;
using test::MemoryStream;
using test::ScriptedDialogs;
using test::SimulatedWaveOut;

using EditorCommands = EditorWindow;

// A Stream whose reads and writes fail, as a full or vanished disk does.
class FailingStream : public Stream {
public:
    // Every read and write throws the FileError that a failed disk access would give. An edit that
    // writes through this stream therefore fails at its first write.
    std::size_t read(void*, std::size_t) override { throw FileError("Read error in \"Edit.raw\""); }
    void write(const void*, std::size_t) override { throw FileError("Disk full: \"Edit.raw\""); }
    // Seeking does nothing, and position and size stay 0, so to any caller the stream looks like
    // an empty file.
    void seek(std::int64_t) override {}
    std::int64_t position() const override { return 0; }
    std::int64_t size() const override { return 0; }
};

// Sets the selection directly in the shared state. Both ends are inclusive document Blocks, so
// 11..20 selects 10 Blocks, as the cut test's clip size shows.
void Select(SharedState& state, std::uint32_t first, std::uint32_t last) {
    state.SelStart = first;
    state.SelEnd = last;
}

// Records 30 Blocks of a tone whose extremes the meter later shows as 16384 and 8192. The first
// play tick queues all 30 Blocks on the simulated device at once.
TEST_F(EditorCommands, PlayAll_MovesCursorMarkerAndMeterAndHidesThemAtTheEnd) {
    RecordTone(30, 16384, 8192);
    // The recorder's meter values stay the recorder's.
    state.PeakLeft = 1234;
    state.PeakRight = -77;
    Open();
    editor->SBtnPlayAll->click();
    editor->TimerPlayTimer();
    EXPECT_EQ(output.queuedUsers().size(), 30u);

    // Advancing the simulated device by 1000 leaves the play position at Block 10. The cursor and
    // marker are then placed by the view's own mapping of that Block.
    output.advance(1000);
    editor->TimerPlayTimer();
    ASSERT_EQ(editor->Playback().PlayPosition(), 10u);
    EXPECT_TRUE(editor->ShapeSPlay->isVisible());
    EXPECT_TRUE(editor->ImagePlay->isVisible());
    EXPECT_EQ(editor->ShapeSPlay->x(), editor->View().PlayCursorX(10));
    EXPECT_EQ(editor->ImagePlay->x(), editor->View().PlayMarkerLeft(10));
    // The meter shows the extremes of the Block now playing, not the recorder's peaks. The left
    // hold sits above the right because the left level is higher.
    EXPECT_EQ(editor->Playback().MeterLevels(), (BlockExtremes{16384, 16384, 8192, 8192}));
    EXPECT_GT(editor->Drawing().MeterHoldLeft, editor->Drawing().MeterHoldRight);

    // As the window shows it: one pixel wide, dotted green from its top with
    // white gaps, over the whole waveform height.
    const QWidget& cursor = *editor->ShapeSPlay;
    EXPECT_EQ(cursor.width(), 1);
    EXPECT_EQ(cursor.height(), editor->View().Geometry.ShapeSPlayHeight);
    // Grabs the window's pixels under the cursor's rectangle, so the test checks what is drawn and
    // not only the widget's geometry.
    const QImage shown =
        editor->grab(QRect(cursor.mapTo(editor.get(), QPoint(0, 0)), cursor.size())).toImage();
    for (int y = 0; y < shown.height(); ++y)
        ASSERT_EQ(shown.pixelColor(0, y), y % 2 == 0 ? QColor(121, 255, 121) : QColor(Qt::white))
            << "row " << y;

    // The further 2000 carries playback past Block 30. This tick finds nothing left, stops
    // playback, hides the cursor and marker, and drops the meter to zero.
    output.advance(2000);
    editor->TimerPlayTimer();
    EXPECT_FALSE(editor->Playback().IsPlaying());
    EXPECT_FALSE(editor->ShapeSPlay->isVisible());
    EXPECT_FALSE(editor->ImagePlay->isVisible());
    EXPECT_EQ(editor->Playback().MeterLevels(), BlockExtremes{})
        << "the meter falls when nothing plays";
    EXPECT_EQ(state.PeakLeft, 1234);
    EXPECT_EQ(state.PeakRight, -77);
    EXPECT_EQ(output.playedUsers().size(), 30u);
}

// Each handler gets a fresh recording and editor, and Blocks are queued before the call. An empty
// queue afterwards therefore shows that the handler flushed the device. The close ends each round.
TEST_F(EditorCommands, EveryEditCommand_StopsPlaybackFirst) {
    using Handler = void (TFormEdit::*)();
    for (const Handler handler :
         {&TFormEdit::menuUndoClick, &TFormEdit::menuRedoClick, &TFormEdit::menuCutClick,
          &TFormEdit::menuCopyClick, &TFormEdit::menuPasteClick, &TFormEdit::menuDeleteClick,
          &TFormEdit::menuFadeInClick, &TFormEdit::menuFadeOutClick, &TFormEdit::menuAmplifyClick,
          &TFormEdit::menuNormalizeClick, &TFormEdit::menuSilenceClick,
          &TFormEdit::SBtnStopClick}) {
        Record(100);
        Open();
        editor->SBtnPlayAllClick();
        editor->TimerPlayTimer();
        ASSERT_FALSE(output.queuedUsers().empty());
        (editor.get()->*handler)();
        EXPECT_FALSE(editor->Playback().IsPlaying());
        EXPECT_TRUE(output.queuedUsers().empty()) << "the device was flushed";
        editor->close();
    }
}

// Between CommandStarted and CommandEnded the editor counts as busy. Every handler must return at
// once, leaving no edit level, no clip, no playback and no dialog.
TEST_F(EditorCommands, WhileBusy_EditingPlaybackCommandsDoNothing) {
    using Handler = void (TFormEdit::*)();
    Record(100);
    Open();
    Select(state, 11, 20);
    state.Editor.Apply(EditorEvent::CommandStarted);
    for (const Handler handler :
         {&TFormEdit::menuUndoClick, &TFormEdit::menuRedoClick, &TFormEdit::menuCutClick,
          &TFormEdit::menuCopyClick, &TFormEdit::menuPasteClick, &TFormEdit::menuDeleteClick,
          &TFormEdit::menuFadeInClick, &TFormEdit::menuFadeOutClick, &TFormEdit::menuAmplifyClick,
          &TFormEdit::menuNormalizeClick, &TFormEdit::menuSilenceClick,
          &TFormEdit::SBtnPlayAllClick, &TFormEdit::SBtnPlaySelectionClick})
        (editor.get()->*handler)();
    EXPECT_EQ(editor->Document().Segments.EditLevel, 0);
    EXPECT_EQ(editor->Document().ClipBlocks, 0u);
    EXPECT_FALSE(editor->Playback().IsPlaying());
    EXPECT_TRUE(dialogs.calls.empty());
    state.Editor.Apply(EditorEvent::CommandEnded);
}

TEST_F(EditorCommands, ToolButtonsAndMenuItems_CutPasteUndoAndRedo) {
    Record(100);
    Open();
    Select(state, 11, 20);
    // Cutting 11..20 moves 10 Blocks into the clip and leaves the cursor at the cut's first Block.
    editor->SBtnCut->click();
    EXPECT_EQ(state.LengthBlocks, 90u);
    EXPECT_EQ(editor->Document().ClipBlocks, 10u);
    EXPECT_EQ(state.CursorBlock, 11u);

    editor->menuPaste->trigger();
    EXPECT_EQ(state.LengthBlocks, 100u);
    EXPECT_EQ(state.SelStart, 12u);
    EXPECT_EQ(state.SelEnd, 22u);

    // The first undo reverses the paste, giving 90 Blocks. The second undo reverses the cut and
    // also brings back the selection that was current before it.
    editor->SBtnUndo->click();
    EXPECT_EQ(state.LengthBlocks, 90u);
    editor->menuUndo->trigger();
    EXPECT_EQ(state.LengthBlocks, 100u);
    EXPECT_EQ(state.SelStart, 11u) << "the selection before the cut";
    EXPECT_EQ(state.SelEnd, 20u);
    // Redoing both edits moves the edit level to 2, with all 100 Blocks present again.
    editor->menuRedo->trigger();
    editor->SBtnRedo->click();
    EXPECT_EQ(editor->Document().Segments.EditLevel, 2);
    EXPECT_EQ(state.LengthBlocks, 100u);

    Select(state, 1, 5);
    // Deleting 1..5 removes 5 Blocks. The status panel updates only at the next play tick, so the
    // test ticks before reading panel 1.
    editor->SBtnDelete->click();
    EXPECT_EQ(state.LengthBlocks, 95u);
    editor->TimerPlayTimer();
    EXPECT_EQ(editor->PanelText(1), "End - ") << "the status line follows the selection";
    EXPECT_FALSE(state.Editor.EditorBusy());
    EXPECT_FALSE(editor->EditorProgressBar->isVisible());
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(EditorCommands, Copy_ShowsTheProgressBarAndIsBusyWhileItRunsOnly) {
    Record(100);
    Open();
    Select(state, 1, 100);
    // These flags are set by the nested message while the copy runs, and are checked once the
    // click has returned.
    bool visibleDuringCopy = false;
    bool busyDuringCopy = false;
    // The first pending message runs when playback stops, before the copy;
    // the one it posts runs inside the copy's Block loop.
    QTimer::singleShot(0, editor.get(), [&] {
        QTimer::singleShot(0, editor.get(), [&] {
            visibleDuringCopy = editor->EditorProgressBar->isVisible();
            busyDuringCopy = state.Editor.EditorBusy();
        });
    });
    editor->SBtnCopy->click();
    EXPECT_TRUE(visibleDuringCopy);
    EXPECT_TRUE(busyDuringCopy);
    // After the click returns, the copy is finished: the bar is hidden, the editor is idle, and
    // the whole 100-Block selection is in the clip.
    EXPECT_FALSE(editor->EditorProgressBar->isVisible());
    EXPECT_FALSE(state.Editor.EditorBusy());
    EXPECT_EQ(editor->Document().ClipBlocks, 100u);
}

// A close, a playback start and a second command that arrive while a long
// command lets messages run: the command runs to its end undisturbed, the
// close waits for the play tick after it, and nothing plays.
TEST_F(EditorCommands, WhileACommandLetsMessagesRun_CloseWaitsForItsEndAndNothingElseStarts) {
    Record(100);
    Open();
    Select(state, 1, 100);
    // The initial values are chosen so that each check also proves the nested message ran: playing
    // starts true and must end false, and visible starts false and must end true.
    std::optional<EditorPhase> phaseInside;
    bool playing = true;
    bool visible = false;
    // The first pending message runs when playback stops, before the copy;
    // the one it posts runs inside the copy's Block loop.
    QTimer::singleShot(0, editor.get(), [&] {
        QTimer::singleShot(0, editor.get(), [&] {
            phaseInside = state.Editor.Phase();
            // Inside the copy, the playback start and the fade are ignored, and the close is only
            // noted. The window therefore stays visible right after close() returns.
            editor->SBtnPlayAllClick();
            playing = editor->Playback().IsPlaying();
            editor->menuFadeInClick();
            editor->close();
            visible = editor->isVisible();
        });
    });
    editor->SBtnCopy->click();

    EXPECT_EQ(phaseInside, EditorPhase::RunningCommand);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(visible);
    EXPECT_EQ(editor->Document().ClipBlocks, 100u) << "the copy ran to its end";
    EXPECT_EQ(editor->Document().Segments.EditLevel, 0) << "the fade did not run";
    EXPECT_TRUE(editor->isVisible()) << "the close waits for the next play tick";
    // Edit.raw survives until the deferred close runs at the next play tick. That tick hides the
    // window, deletes the work file and leaves the editor Closed.
    EXPECT_TRUE(std::filesystem::exists(state.EditFileName));
    editor->TimerPlayTimer();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(std::filesystem::exists(state.EditFileName));
    EXPECT_EQ(state.Editor.Phase(), EditorPhase::Closed);
    EXPECT_EQ(returns, 1);
}

// A second close that arrives while the close lets messages run closes
// nothing twice, and the editor opens again as new.
TEST_F(EditorCommands, CloseDuringTheClose_ClosesOnceAndTheEditorOpensAgain) {
    Record(100);
    Open();
    editor->SBtnPlayAllClick();
    ASSERT_TRUE(editor->Playback().IsPlaying());
    // The posted close arrives while the close started by menuExitClick is stopping playback and
    // letting messages run.
    QTimer::singleShot(0, editor.get(), [&] { editor->close(); });
    editor->menuExitClick();

    // Only one close took effect: the window is hidden, the phase is Closed and the output device
    // is shut.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(state.Editor.Phase(), EditorPhase::Closed);
    EXPECT_FALSE(editor->Playback().OutputOpen());

    // Reopening starts again from Idle, and playback works as it would in a new editor.
    Open();
    EXPECT_EQ(state.Editor.Phase(), EditorPhase::Idle);
    editor->SBtnPlayAllClick();
    EXPECT_TRUE(editor->Playback().IsPlaying());
    editor->close();
}

// Builds a 10-hour document whose audio stream has a size but no data. Any read or write of it
// records a test failure, as the MemoryStreamWithoutData test checks.
TEST_F(EditorCommands, TenHourDocument_DeleteUndoRedoReadAndWriteNoFile) {
    constexpr std::uint32_t tenHours = MaxRecordingBlocks;
    auto audio = std::make_unique<CountingStream>(
        MemoryStream::WithoutData(std::int64_t{tenHours} * BlockBytes));
    const auto audioCounts = audio->counts();
    state.AudioStream = std::move(audio);
    state.LengthBlocks = tenHours;
    Open();
    EditDocument& document = editor->Document();
    // The document's own Edit.raw and clip streams are wrapped in counters and put back. The
    // editor keeps using the real work files, and every access is counted.
    auto edit = std::make_unique<CountingStream>(std::move(document.EditStream));
    auto clip = std::make_unique<CountingStream>(std::move(document.ClipStream));
    const auto editCounts = edit->counts();
    const auto clipCounts = clip->counts();
    document.EditStream = std::move(edit);
    document.ClipStream = std::move(clip);

    // The range 1000..200000 is 199001 Blocks counting both ends. Delete, undo and redo must
    // therefore rework only the segment table, without touching any audio.
    Select(state, 1000, 200000);
    editor->menuDeleteClick();
    EXPECT_EQ(state.LengthBlocks, tenHours - 199001);
    editor->menuUndoClick();
    EXPECT_EQ(state.LengthBlocks, tenHours);
    editor->menuRedoClick();
    EXPECT_EQ(state.LengthBlocks, tenHours - 199001);
    editor->TimerPlayTimer();

    // The counts are read through shared pointers taken before the streams were moved, so they are
    // still readable here.
    for (const auto& counts : {audioCounts, editCounts, clipCounts}) {
        EXPECT_EQ(counts->reads, 0);
        EXPECT_EQ(counts->writes, 0);
    }
}

TEST_F(EditorCommands, Amplify_AsksWithTheClippingLevelAndAppliesTheAnswer) {
    // At 150% each extreme is scaled by 1.5: 10000 becomes 15000 and -5000 becomes -7500, which
    // any Block of the new level shows.
    RecordTone(20, 10000, -5000);
    Open();
    Select(state, 1, 20);
    dialogs.inputAnswers = {"150"};
    editor->SBtnAmplify->click();

    // The prompt has a title, then a text whose lines are joined by \r and include the clipping
    // level, then the default answer 100.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].texts,
              (std::vector<std::string>{"Amplify",
                                        "Input Amplification Factor (1-1000%)\rOriginal Level - "
                                        "100%\rSound Clipping Level - 328",
                                        "100"}));
    EXPECT_EQ(editor->Document().Segments.EditLevel, 1);
    EXPECT_EQ(editor->Document().Extremes(7), (BlockExtremes{15000, 15000, -7500, -7500}));
}

// Cancel, 100, an empty answer and 0 change nothing and pass silently. Answers that are not whole
// numbers, such as abc or 1.5, get exactly one message.
TEST_F(EditorCommands, AmplifyAnswers_ThatAskForNothingOrAreNoNumber_ChangeNothing) {
    struct Case {
        std::optional<std::string> answer;
        bool reported;
    };
    // Each case records and opens afresh and clears the dialog log, so the message count belongs
    // to that case alone.
    for (const Case& c : {Case{std::nullopt, false}, Case{"100", false}, Case{"", false},
                          Case{"0", false}, Case{"abc", true}, Case{"1.5", true}}) {
        Record(20);
        Open();
        Select(state, 1, 20);
        dialogs.calls.clear();
        dialogs.inputAnswers = {c.answer};
        editor->menuAmplifyClick();
        EXPECT_EQ(editor->Document().Segments.EditLevel, 0) << c.answer.value_or("cancel");
        EXPECT_EQ(dialogs.messages().size(), c.reported ? 1u : 0u) << c.answer.value_or("cancel");
        EXPECT_FALSE(state.Editor.EditorBusy());
        EXPECT_FALSE(editor->EditorProgressBar->isVisible());
        editor->close();
    }
}

TEST_F(EditorCommands, InsertSilence_InsertsTheAnswersBlocksAfterTheCursorAndSelectsThem) {
    Record(100);
    Open();
    // One second of silence becomes 10 Blocks, inserted after cursor 40. Edit.raw then holds
    // exactly those 10 Blocks.
    state.CursorBlock = 40;
    dialogs.inputAnswers = {"1"};
    editor->SBtnSilence->click();
    EXPECT_EQ(dialogs.calls.at(0).texts,
              (std::vector<std::string>{"Insert Silence", "Insert Silence in seconds:", "0"}));
    EXPECT_EQ(state.LengthBlocks, 110u);
    EXPECT_EQ(state.SelStart, 41u);
    EXPECT_EQ(state.SelEnd, 51u);
    EXPECT_EQ(std::filesystem::file_size(state.EditFileName), 10u * BlockBytes);

    // The answers -1 and abc are each reported, giving the two messages checked below. The answers
    // 0 and 0.04 insert nothing and pass silently; at 10 Blocks a second, 0.04 seconds is under
    // one Block.
    for (const char* answer : {"-1", "abc", "0", "0.04"}) {
        dialogs.inputAnswers = {answer};
        editor->menuSilenceClick();
        EXPECT_EQ(state.LengthBlocks, 110u) << answer;
        EXPECT_FALSE(state.Editor.EditorBusy());
    }
    EXPECT_EQ(dialogs.messages().size(), 2u) << "the negative and the non-numeric answer";
}

TEST_F(EditorCommands, FailedWorkFileWrite_IsReportedAndTheDocumentKeepsItsLevel) {
    Record(100);
    Open();
    Select(state, 11, 20);
    // The copy fills the clip first, so that the paste has Blocks to write into Edit.raw.
    editor->menuCopyClick();
    // Swapping in the failing stream after the copy makes the paste's first write the step that
    // throws.
    editor->Document().EditStream = std::make_unique<FailingStream>();
    state.CursorBlock = 50;
    editor->menuPasteClick();

    // The FileError's text is shown unchanged. The failed paste adds no level and leaves the
    // length, the busy state and the bar as they were.
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"Disk full: \"Edit.raw\""});
    EXPECT_EQ(editor->Document().Segments.EditLevel, 0);
    EXPECT_EQ(state.LengthBlocks, 100u);
    EXPECT_FALSE(state.Editor.EditorBusy());
    EXPECT_FALSE(editor->EditorProgressBar->isVisible());
}

TEST_F(EditorCommands, MissingWorkFiles_AreReportedInsteadOfEditing) {
    Record(100);
    Open();
    // With the work files closed, Normalize reports this once instead of editing.
    editor->Document().CloseWorkFiles();
    Select(state, 11, 20);
    editor->menuNormalizeClick();
    EXPECT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(editor->Document().Segments.EditLevel, 0);
    EXPECT_FALSE(state.Editor.EditorBusy());
}

TEST_F(EditorCommands, MissingOutputDevice_IsReportedOnceAndTheEditorWorksWithoutSound) {
    // The simulated device refuses to open with BadDeviceId. The text set for that code is the one
    // message the editor shows.
    output.setOpenResult(SimulatedWaveOut::BadDeviceId);
    output.setErrorText(SimulatedWaveOut::BadDeviceId, "No output device");
    Record(100);
    Open();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"No output device"});
    // Without a device, the volume handle sits at the track's left end, meaning volume 0.
    EXPECT_EQ(editor->ImageHandle->x(), EditorControlSizes{}.ImageVolumeLeft) << "volume 0";

    // Playing does nothing and shows no cursor. Editing still works, and the device error is not
    // repeated.
    editor->SBtnPlayAllClick();
    editor->TimerPlayTimer();
    EXPECT_FALSE(editor->Playback().IsPlaying());
    EXPECT_FALSE(editor->ShapeSPlay->isVisible());
    Select(state, 1, 10);
    editor->menuDeleteClick();
    EXPECT_EQ(state.LengthBlocks, 90u);
    EXPECT_EQ(dialogs.messages().size(), 1u);
}

TEST_F(EditorCommands, VolumeHandleDrag_SetsBothChannelsAndStopsAtTheTrackEnds) {
    Record(10);
    Open();
    QLabel* handle = editor->ImageHandle;
    const int trackLeft = EditorControlSizes{}.ImageVolumeLeft;
    // The handle starts 96 pixels into the track, which is full volume.
    ASSERT_EQ(handle->x(), trackLeft + 96) << "full volume";

    // Every event hits the handle at the same local point; only the screen x changes, so the drag
    // follows the screen position.
    const auto send = [&](QEvent::Type type, int screenX, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF local(4, 4);
        QMouseEvent event(type, local, QPointF(screenX, 300), Qt::LeftButton, buttons, modifiers);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, 1000, Qt::LeftButton);
    // Moving 48 pixels left of the press moves the handle from 96 to 48, half the track. Both
    // 16-bit halves of the device volume then become 32768.
    send(QEvent::MouseMove, 952, Qt::LeftButton);
    EXPECT_EQ(handle->x(), trackLeft + 48);
    EXPECT_EQ(output.volume(), 32768u + 65536u * 32768u);

    // Screen x 903 is 97 pixels left of the press, one pixel past the track's left end. That move
    // is ignored rather than clamped.
    send(QEvent::MouseMove, 903, Qt::LeftButton);
    EXPECT_EQ(handle->x(), trackLeft + 48) << "past the left end: the handle stays";
    // Screen x 904 is 96 pixels left of the press, exactly the left end, which gives volume 0.
    send(QEvent::MouseMove, 904, Qt::LeftButton);
    EXPECT_EQ(output.volume(), 0u);
    // With Shift held, the move is ignored, so the volume stays 0 even though 950 lies inside the
    // track.
    send(QEvent::MouseMove, 950, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(output.volume(), 0u) << "a modifier key held: no drag";
}

// Closing the editor stops playback and closes the output device. A new editor must open the
// device again.
TEST_F(EditorCommands, Closing_StopsPlaybackAndClosesTheDevice) {
    Record(100);
    Open();
    editor->SBtnPlayAllClick();
    editor->TimerPlayTimer();
    ASSERT_TRUE(output.isOpen());
    editor->close();
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(editor->Playback().IsPlaying());

    Open();
    EXPECT_TRUE(output.isOpen()) << "a new editor opens the device again";
}

} // namespace
} // namespace tovrik
