// Tests of the progress window and its percentage text.

#include "recorder/export/progress.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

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
    TFormProgress progress(nullptr);
    progress.ShowSave("take.wav");
    EXPECT_EQ(progress.windowTitle(), "Saving...take.wav");
    EXPECT_TRUE(progress.SaveRunning());
    EXPECT_EQ(progress.Label1->text(), "Saving...take.wav   0.0%");

    progress.Report(37.46f);
    progress.Timer1Timer();
    EXPECT_EQ(progress.Label1->text(), "Saving...take.wav   37.5%");
    EXPECT_EQ(progress.ProgressBar1->value(), 37);

    progress.BtnCancel->click();
    EXPECT_FALSE(progress.SaveRunning());
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_FALSE(progress.isVisible());

    // The next save runs again, from 0 %.
    progress.ShowSave("next.wav");
    EXPECT_TRUE(progress.SaveRunning());
    EXPECT_EQ(progress.Label1->text(), "Saving...next.wav   0.0%");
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
    TFormProgress progress(nullptr);
    progress.ShowSave("take.wav");
    QApplication::processEvents();

    progress.Report(92.0f);
    progress.Timer1Timer();

    const QImage label = OnScreen(*progress.Label1);
    EXPECT_EQ(label, progress.Label1->grab().toImage().convertToFormat(QImage::Format_RGB32));
    const QImage bar = OnScreen(*progress.ProgressBar1);
    EXPECT_EQ(bar, progress.ProgressBar1->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST(ProgressWindow, ClosedByItsTitleBar_LetsTheSaveRunOn) {
    TFormProgress progress(nullptr);
    progress.ShowSave("take.wav");
    progress.close();
    EXPECT_TRUE(progress.SaveRunning());
    EXPECT_FALSE(progress.Cancelled());
}

// A writer's report is kept by the time the window's messages run, so the
// window's timer shows it then; a Cancel pressed then cancels the save.
TEST(ProgressWindow, ReportIsShownByTheTimerThatRunsWithIt_ItsCancelCancels) {
    TFormProgress window(nullptr);
    window.ShowSave("take.mp3");
    std::vector<QString> shown;
    QTimer::singleShot(0, &window, [&] {
        window.Timer1Timer();
        shown.push_back(window.Label1->text());
    });
    window.Report(12.5f);
    QTimer::singleShot(0, &window, [&] {
        window.Timer1Timer();
        shown.push_back(window.Label1->text());
        window.BtnCancel->click();
    });
    EXPECT_FALSE(window.Cancelled());
    window.Report(40.0f);

    EXPECT_EQ(shown,
              (std::vector<QString>{"Saving...take.mp3   12.5%", "Saving...take.mp3   40.0%"}));
    EXPECT_TRUE(window.Cancelled());
}

} // namespace
} // namespace tovrik
