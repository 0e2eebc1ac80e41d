// Tests of the editor window TFormEdit: opening, closing, layout and timer.

#include "recorder/editor/Edit.h"

#include "tests/editor/EditorWindowFixture.h"
#include "tests/support/CountingStream.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::CountingStream;
using test::EditorWindow;
using test::MemoryStream;

TEST_F(EditorWindow, F10_OpensTheFirstMenuOfTheMenuBar) {
    Record(10);
    Open();
    // The key only reaches the menu bar once the window is active.
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    QTest::keyClick(editor.get(), Qt::Key_F10);
    QAction* first = editor->Menu2->actions().value(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(editor->Menu2->activeAction(), first);
    EXPECT_EQ(QApplication::activePopupWidget(), first->menu());
    // Closed so that the open popup does not outlive the test.
    first->menu()->close();
}

TEST_F(EditorWindow, Opening_BuildsLevelZeroCreatesWorkFilesAndShowsTheStartPoint) {
    Record(100);
    Open();

    const Level& level = CurrentLevel();
    // The whole recording is one row at level zero.
    ASSERT_EQ(level.SegCount, 1);
    EXPECT_EQ(level.Rows[1], (Segment{1, 100, 1, true}));
    EXPECT_EQ(level.LevelLength, 100u);
    EXPECT_EQ(state.SelStart, 1u);
    EXPECT_EQ(state.SelEnd, 1u);
    EXPECT_EQ(state.CursorBlock, 1u);
    EXPECT_TRUE(fs::exists(state.EditFileName));
    EXPECT_TRUE(fs::exists(state.ClipFileName));
    // With SelStart equal to SelEnd nothing is selected, so the End and Length panels are blank.
    EXPECT_EQ(editor->PanelText(0), "Start - 00:00:00.0");
    EXPECT_EQ(editor->PanelText(1), "End - ");
    EXPECT_EQ(editor->PanelText(2), "Length - ");
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(EditorWindow, Opening_ShadesTheWaveBackgroundFromTheSchemeModulo256) {
    Record(100);
    state.WindowColor = Rgb{200, 190, 120};
    Open();

    // Checked both in the drawing state and on the rendered picture, so the shade reaches the
    // pixels. Red 200 comes out as 14, which shows the channels wrap rather than stop at 255.
    EXPECT_EQ(editor->Drawing().WaveBackColor, QColor(14, 4, 190));
    const EditorGeometry& g = editor->View().Geometry;
    EXPECT_EQ(editor->ClientPicture().pixelColor(g.WaveLeft + 5, g.WaveTop + 3),
              QColor(14, 4, 190));
}

TEST_F(EditorWindow, OpeningAfterALoopWrapped_StartsWithTheOldestAudio) {
    Record(1800);
    state.LoopMode = true;
    state.BlocksShown = 300;
    Open();

    const Level& level = CurrentLevel();
    ASSERT_EQ(level.SegCount, 2);
    // The two rows reorder the capture so the oldest audio comes first. The second row's length
    // equals BlocksShown.
    EXPECT_EQ(level.Rows[1], (Segment{1, 1500, 301, true}));
    EXPECT_EQ(level.Rows[2], (Segment{1501, 300, 1, true}));
}

TEST_F(EditorWindow, FoundRecording_IsOfferedOnlyForAContinuousRecording) {
    Record(10);
    // Any file at TestFileName counts as a found recording.
    std::ofstream(state.TestFileName) << "raw";
    struct Case {
        bool loopMode;
        int offers;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
        // Reset per case, so each case counts only its own offers.
        offers = 0;
        state.LoopMode = c.loopMode;
        Open();
        editor->close();
        EXPECT_EQ(offers, c.offers) << "loop mode " << c.loopMode;
    }
}

TEST_F(EditorWindow, TenHourRecording_OpensFromThePeakTablesWithoutReadingAudio) {
    constexpr std::uint32_t tenHours = 360000;
    auto audio = std::make_unique<CountingStream>(
        MemoryStream::WithoutData(std::int64_t{tenHours} * BlockBytes));
    const auto counts = audio->counts();
    state.AudioStream = std::move(audio);
    state.LengthBlocks = tenHours;
    for (std::uint32_t b = 1; b <= tenHours; ++b)
        state.BlockPeakTables[b] = {1000, -1000, 0, 0};
    Open();

    EXPECT_EQ(editor->View().ZoomIndex, MaxZoomIndex);
    EXPECT_EQ(counts->reads, 0);
    EXPECT_EQ(counts->writes, 0);
    editor->BtnDecClick();
    // Already at the largest zoom index, so zooming further out stays there.
    EXPECT_EQ(editor->View().ZoomIndex, MaxZoomIndex);
    editor->ScrollBarChange(editor->ScrollBar->maximum());
    editor->menuSelectAllClick();
    editor->TimerPlayTimer();
    // Scrolling to the end, selecting all and a timer tick still read no audio.
    EXPECT_EQ(counts->reads, 0);
}

TEST_F(EditorWindow, Closing_DeletesWorkFilesAndRestoresTheRecordingsLength) {
    Record(600);
    Open();
    // The changed state stands in for an edit; closing must restore it from the capture file.
    state.LengthBlocks = 300; // as an edit that deleted half would leave it
    state.BlocksShown = 25;
    state.LoopWrapped = true;
    editor->menuExitClick();

    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(fs::exists(state.EditFileName));
    EXPECT_FALSE(fs::exists(state.ClipFileName));
    EXPECT_EQ(state.LengthBlocks, 600u);
    EXPECT_EQ(state.BlocksShown, 0u);
    EXPECT_FALSE(state.LoopWrapped);
    EXPECT_EQ(returns, 1);
    // The capture file keeps all 600 Blocks.
    EXPECT_EQ(fs::file_size(state.CaptureFileName), 600u * BlockBytes);

    Open();
    // The restored length carries over into the next opening.
    EXPECT_EQ(CurrentLevel().LevelLength, 600u);
}

TEST_F(EditorWindow, CloseWhileBusy_WaitsUntilTheCommandHasFinished) {
    Record(50);
    Open();
    // Marks a command as running without starting one, so the close meets a busy editor.
    state.Editor.Apply(EditorEvent::CommandStarted);
    editor->close();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(fs::exists(state.EditFileName)) << "the running command keeps its files";

    // A tick while the command still runs keeps deferring the close.
    editor->TimerPlayTimer();
    EXPECT_TRUE(editor->isVisible());
    state.Editor.Apply(EditorEvent::CommandEnded);
    // The first tick after the command ends performs the deferred close and deletes the work
    // files.
    editor->TimerPlayTimer();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(fs::exists(state.EditFileName));
}

TEST_F(EditorWindow, Escape_LeavesTheEditorOpen) {
    Record(50);
    Open();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent directly to the window, so no menu or focus handling is involved.
    QCoreApplication::sendEvent(editor.get(), &escape);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(fs::exists(state.EditFileName));
}

TEST_F(EditorWindow, UncreatableEditFile_IsReportedAndTheRecordingStillShows) {
    Record(50);
    // The parent folder does not exist, so the edit file cannot be created.
    state.EditFileName = (folder / "missing" / "Edit.raw").string();
    Open();

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("Edit.raw"), std::string::npos);
    EXPECT_TRUE(editor->isVisible());
    // Without work files, the recording is still shown at its full length.
    EXPECT_FALSE(editor->Document().HasWorkFiles());
    EXPECT_EQ(CurrentLevel().LevelLength, 50u);
}

TEST_F(EditorWindow, SelectAll_SelectsTheWholeDocumentUnlessItIsEmpty) {
    struct Case {
        std::uint32_t length;
        std::uint32_t selEnd;
        const char* endPanel;
    };
    for (const Case& c :
         {Case{100, 100, "End - 00:00:10.0"}, Case{1, 1, "End - "}, Case{0, 1, "End - "}}) {
        Record(c.length);
        Open();
        editor->menuSelectAllClick();
        EXPECT_EQ(state.SelStart, 1u) << c.length;
        EXPECT_EQ(state.SelEnd, c.selEnd) << c.length;
        EXPECT_EQ(editor->PanelText(1).toStdString(), c.endPanel) << c.length;
        editor->close();
    }
}

TEST_F(EditorWindow, SelectAllWhileBusy_DoesNothing) {
    Record(100);
    Open();
    state.Editor.Apply(EditorEvent::CommandStarted);
    editor->menuSelectAllClick();
    EXPECT_EQ(state.SelEnd, 1u);
    // Ends the command so that the fixture's close is not deferred.
    state.Editor.Apply(EditorEvent::CommandEnded);
}

TEST_F(EditorWindow, MouseDrag_SelectsWhatTheStatusLineSays) {
    Record(300); // 30 s: Z = 1 in the initial window
    Open();
    ASSERT_EQ(editor->View().Z(), 1u);
    const EditorGeometry& g = editor->View().Geometry;
    const int y = (g.WaveTop + g.WaveBottom) / 2;

    SendMouse(QEvent::MouseButtonPress, g.WaveLeft + 10, y, Qt::LeftButton, Qt::LeftButton);
    // One move per pixel with the button held, as a real drag produces.
    for (int x = g.WaveLeft + 11; x <= g.WaveLeft + 25; ++x)
        SendMouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, g.WaveLeft + 25, y, Qt::LeftButton, Qt::NoButton);

    // At one Block per column, columns 10 to 25 select Blocks 10 to 25.
    EXPECT_EQ(state.SelStart, 10u);
    EXPECT_EQ(state.SelEnd, 25u);
    // Block 10 starts at 0.9 s and Block 25 ends at 2.5 s. 25 − 10 + 1 = 16 Blocks, shown as 1.6
    // s.
    EXPECT_EQ(editor->PanelText(0), "Start - 00:00:00.9");
    EXPECT_EQ(editor->PanelText(1), "End - 00:00:02.5");
    EXPECT_EQ(editor->PanelText(2), "Length - 00:00:01.6");
    // The selected columns show on the window's picture.
    const QColor selected = editor->ClientPicture().pixelColor(g.WaveLeft + 15, g.WaveTop);
    EXPECT_EQ(selected, QColor(80, 80, 110));
    const QColor outside = editor->ClientPicture().pixelColor(g.WaveLeft + 40, g.WaveTop);
    EXPECT_NE(outside, QColor(80, 80, 110));
}

TEST_F(EditorWindow, Widening_ZoomsInOneStepPerResize) {
    Record(6000);
    Open();
    const int before = editor->View().ZoomIndex;
    editor->resize(editor->width() * 2 + 200, editor->height());
    // Delivers the resize event so the zoom and geometry update before the checks.
    QCoreApplication::processEvents();
    // A single resize changes the zoom by exactly one step, however much wider the window gets.
    EXPECT_EQ(editor->View().ZoomIndex, before - 1);
    EXPECT_EQ(editor->View().Geometry.ClientWidth, editor->width());
}

TEST_F(EditorWindow, ScrollBar_MovesTheViewToAMultipleOfTheZoomStep) {
    Record(36000); // one hour
    Open();
    editor->BtnIncClick();
    editor->BtnIncClick();
    const std::uint32_t z = editor->View().Z();
    ASSERT_GT(editor->ScrollBar->maximum(), 0);
    // A third of the range lands in the middle of the hour, away from both ends.
    editor->ScrollBar->setValue(editor->ScrollBar->maximum() / 3);
    EXPECT_GT(editor->View().ViewStart, 0u);
    EXPECT_EQ(editor->View().ViewStart % z, 0u);
}

TEST_F(EditorWindow, ScrollBar_ArrowMovesZTroughClickTenZAndTheThumbShowsTheView) {
    Record(12000);
    Open();
    editor->BtnIncClick();
    ASSERT_EQ(editor->View().Z(), 8u);
    ViewScrollBar& bar = *editor->ScrollBar;
    // The arrow step equals Z, and clicks beside the thumb move by 10 × Z, which is 80.
    EXPECT_EQ(bar.singleStep(), 8);

    const QStyleOptionSlider option = bar.StyleOption();
    const QRect groove = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarGroove, &bar);
    const QRect thumb = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                    QStyle::SC_ScrollBarSlider, &bar);
    // The view shows 796 columns of 8 Blocks: 5307 of the 10000 units.
    EXPECT_NEAR(thumb.width(), groove.width() * 5307 / 10000, 1);

    // Halfway between the thumb's right edge and the groove's end lies in the page area, so the
    // click pages forward.
    const QPoint besideThumb((thumb.right() + groove.right()) / 2, groove.center().y());
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, besideThumb);
    EXPECT_EQ(bar.value(), 80);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, besideThumb);
    EXPECT_EQ(bar.value(), 160);
    EXPECT_EQ(editor->View().ViewStart, 8u * 24); // Round(160 * 12000 / 80000) columns
}

TEST_F(EditorWindow, StatusPanels_LieAtZeroOneFiftyAndThreeHundredWithTheProgressBarAfter) {
    Record(100);
    Open();
    for (int i = 0; i < 3; ++i) {
        const QLabel* panel = editor->StatusPanels[static_cast<std::size_t>(i)];
        EXPECT_EQ(panel->geometry().left(), 150 * i) << "panel " << i;
        EXPECT_EQ(panel->width(), 150) << "panel " << i;
    }
    // The progress bar starts right after the three 150-wide panels.
    EXPECT_EQ(editor->EditorProgressBar->x(), 450);
}

} // namespace
} // namespace tovrik
