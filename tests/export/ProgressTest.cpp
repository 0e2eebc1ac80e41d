// Tests of the progress window and its percentage text.

#include "recorder/export/progress.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <vector>

namespace tovrik {
namespace {

TEST(PercentText, RoundsToFourSignificantDigitsThenShowsOneDecimal) {
    const struct {
        float percent;
        const char* shown;
    } cases[] = {
        {0.0f, "0.0"},     {37.5f, "37.5"},   {37.44f, "37.4"}, {37.46f, "37.5"},  {5.25f, "5.3"},
        {99.96f, "100.0"}, {100.0f, "100.0"}, {0.04f, "0.0"},   {66.666f, "66.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentText(c.percent), c.shown) << c.percent;
}

TEST(ProgressWindow, TimerShowsNameAndPercentage_CancelClearsSaveRunningAndCloses) {
    SharedState state;
    TFormProgress progress(state, nullptr);
    progress.OutputName = "take.wav";
    progress.show();
    EXPECT_EQ(progress.windowTitle(), "Saving...take.wav");

    state.ProgressPercent = 37.46f;
    progress.Timer1Timer();
    EXPECT_EQ(progress.Label1->text(), "Saving...take.wav   37.5%");
    EXPECT_EQ(progress.ProgressBar1->value(), 37);

    state.SaveRunning = true;
    progress.BtnCancel->click();
    EXPECT_FALSE(state.SaveRunning);
    EXPECT_FALSE(progress.isVisible());
}

// What the screen shows of a widget: its window's pixels as last flushed.
QImage OnScreen(const QWidget& widget) {
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return widget.screen()
        ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A tick while a save keeps the window thread busy: nothing paints after it
// until the writer lets messages run again, so the label and the bar must
// both be on the screen when it returns.
TEST(ProgressWindow, EveryTickShowsTheSameValueInTheTextAndTheBar) {
    SharedState state;
    TFormProgress progress(state, nullptr);
    progress.OutputName = "take.wav";
    progress.show();
    QApplication::processEvents();

    state.ProgressPercent = 92.0f;
    progress.Timer1Timer();

    const QImage label = OnScreen(*progress.Label1);
    EXPECT_EQ(label, progress.Label1->grab().toImage().convertToFormat(QImage::Format_RGB32));
    const QImage bar = OnScreen(*progress.ProgressBar1);
    EXPECT_EQ(bar, progress.ProgressBar1->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(ProgressWindow, ClosedByItsTitleBar_LetsTheSaveRunOn) {
    SharedState state;
    TFormProgress progress(state, nullptr);
    progress.show();
    state.SaveRunning = true;
    progress.close();
    EXPECT_TRUE(state.SaveRunning);
}

// A writer's report is in ProgressPercent by the time the window's messages
// run, so the progress window's timer shows it; the window's Cancel cancels.
TEST(SaveFlowProgress, ReportReachesTheWindowBeforeMessagesRun_ItsCancelCancels) {
    SharedState state;
    state.SaveRunning = true;
    TFormProgress window(state, nullptr);
    window.OutputName = "take.mp3";
    window.show();
    std::vector<float> seenByMessages;
    SharedStateProgress progress(state, [&] {
        seenByMessages.push_back(state.ProgressPercent);
        window.Timer1Timer();
    });

    progress.Report(12.5f);
    progress.Report(40.0f);

    EXPECT_EQ(seenByMessages, (std::vector<float>{12.5f, 40.0f}));
    EXPECT_EQ(window.Label1->text(), "Saving...take.mp3   40.0%");
    EXPECT_FALSE(progress.Cancelled());
    window.BtnCancel->click();
    EXPECT_TRUE(progress.Cancelled());
}

} // namespace
} // namespace tovrik
