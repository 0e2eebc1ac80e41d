// Tests of the recorder window's drawing, read from rendered pixels.

#include "recorder/capture/Graph.h"
#include "recorder/core/Colors.h"
#include "recorder/core/Painting.h"
#include "tests/support/ScaledPixels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const QColor& color, std::ostream* out) {
    *out << "(" << color.red() << ", " << color.green() << ", " << color.blue() << ")";
}

namespace tovrik {
namespace {

QColor Minus(const Rgb& base, int amount) {
    return QColor((base.Red - amount) & 0xFF, (base.Green - amount) & 0xFF,
                  (base.Blue - amount) & 0xFF);
}

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

bool IsRed(const QColor& pixel) {
    return pixel == QColor(255, 0, 0);
}

// A recorder window's surfaces: the 464 x 301 canvas below the menu bar, and
// the time-bar and chart pictures as the form first sizes them.
class GraphTest : public testing::Test {
protected:
    GraphTest() {
        canvas.fill(Qt::white);
        timeBar.fill(Qt::white);
        chart.fill(Qt::white);
        LoadSchemeColors(state);
    }

    // The window's paint with the given scheme, as after a pick.
    void Paint(int scheme, const QString& modeText = QStringLiteral("Continuous")) {
        state.ColorScheme = scheme;
        LoadSchemeColors(state);
        graph.PaintWindow(modeText);
    }

    QColor Background() const { return Minus(state.WindowColor, 50); }

    // A whole chart's history of buffers with these peaks, shown.
    void ShowSteadyLevels(std::int16_t left, std::int16_t right) {
        state.PeakLeft = left;
        state.PeakRight = right;
        for (int i = 0; i < graph.ChartPointCount; ++i) {
            graph.PushHistory();
        }
        graph.RefreshChart();
    }

    int RedPixelsOfChart() const {
        int red = 0;
        for (int y = 0; y < chart.height(); ++y) {
            for (int x = 0; x < chart.width(); ++x) {
                red += IsRed(At(chart, x, y)) ? 1 : 0;
            }
        }
        return red;
    }

    SharedState state;
    QImage canvas{464, 301, QImage::Format_RGB32};
    QImage timeBar{429, 21, QImage::Format_RGB32};
    QImage chart{431, 75, QImage::Format_RGB32};
    int surfaceChanges = 0;
    std::vector<SurfaceChange> changes;
    Graph graph{state, {canvas, timeBar, chart}, [this](const SurfaceChange& change) {
                    ++surfaceChanges;
                    changes.push_back(change);
                }};
};

// --- Window paint: colours and layout ---------------------------------------

struct SchemeLook {
    int scheme;
    QColor text;
    QColor grid;
    QColor left;
    QColor right;
};

class SchemeLookTest : public GraphTest, public testing::WithParamInterface<SchemeLook> {};

TEST_P(SchemeLookTest, PaintChoosesTextGridAndLineColoursByBrightness) {
    const SchemeLook& look = GetParam();
    // The chart shows lines drawn under another scheme: the paint draws them
    // again in this one's colours.
    Paint(look.scheme == 5 ? 1 : 5);
    ShowSteadyLevels(32767, 16384);
    Paint(look.scheme);

    EXPECT_EQ(graph.TextColor, look.text);
    EXPECT_EQ(graph.GridColor, look.grid);
    EXPECT_EQ(At(chart, 200, 0), look.left) << "left line at full scale, on the top row";
    EXPECT_EQ(At(chart, 200, 37), look.right) << "right line at half scale, mid-height";
    EXPECT_EQ(At(chart, 200, 60), Minus(state.WindowColor, 40)) << "the chart's colour";
    // The 0 % tick of the level scale is drawn in the text colour.
    EXPECT_EQ(At(canvas, 18, 47), look.text);
    // The canvas was erased to the window colour.
    EXPECT_EQ(At(canvas, 2, 2), Minus(state.WindowColor, 0));
}

const QColor Light{240, 240, 240};
const QColor Silver{192, 192, 192};
const QColor Yellow{255, 255, 0};
const QColor NearWhite{235, 235, 235};

INSTANTIATE_TEST_SUITE_P(AllSchemes, SchemeLookTest,
                         testing::Values(SchemeLook{1, Light, Silver, Yellow, NearWhite},
                                         SchemeLook{2, Light, Silver, Yellow, NearWhite},
                                         SchemeLook{3, Light, Silver, Yellow, NearWhite},
                                         SchemeLook{4, Light, Silver, Yellow, NearWhite},
                                         SchemeLook{5, QColor(0, 0, 0), QColor(48, 48, 80),
                                                    QColor(150, 0, 0), QColor(0, 0, 150)}),
                         [](const auto& info) {
                             return "Scheme" + std::to_string(info.param.scheme);
                         });

TEST_F(GraphTest, Layout_SizesMetersChartAndTimeBarToTheLevelMeterWidth) {
    Paint(1);

    EXPECT_EQ(graph.LevelBitmap.size(), QSize(425, 16));
    EXPECT_EQ(graph.DcBitmap.size(), QSize(95, 16));
    EXPECT_EQ(graph.ChartWave.Left, 18);
    EXPECT_EQ(graph.ChartWave.Width, 425);
    EXPECT_EQ(graph.ChartPointCount, 425);
    EXPECT_EQ(chart.size(), QSize(425, 75));
    EXPECT_EQ(graph.ImageTime.Left, 18);
    EXPECT_EQ(graph.ImageTime.Top, 228);
    EXPECT_EQ(graph.ImageTime.Width, 425);
    EXPECT_EQ(graph.ImageTime.Height, 17);
    EXPECT_EQ(timeBar.size(), QSize(425, 17));
}

// Line i of a bevel (14 outermost) is the window colour darkened by
// (14 - i) steps, byte by byte modulo 256.
struct BevelPixel {
    int x;
    int y;
    int line;
};

TEST_F(GraphTest, Bevels_DarkenByOneStepPerLineInwardsAroundMetersChartAndTimeBar) {
    const BevelPixel pixels[] = {
        {100, 29, 1},  // above the level meter, innermost
        {100, 22, 8},  // above the level meter, middle
        {100, 16, 14}, // above the level meter, outermost
        {100, 46, 1},  // under the level meter
        {443, 40, 1},  // right of the level meter
        {17, 40, 1},   // left of the level meter
        {17, 150, 1},  // beside the chart, left
        {446, 150, 4}, // beside the chart, right
        {300, 79, 1},  // above the DC meter
        {379, 90, 1},  // left of the DC check-box frame
        {100, 227, 1}, // above the time bar
        {17, 240, 1},  // left of the time bar
        {443, 240, 1}, // right of the time bar
    };
    for (const Rgb base : {Rgb{120, 140, 180}, Rgb{10, 20, 30}}) {
        state.WindowColor = base;
        state.BevelStep = 6;
        graph.PaintWindow(QStringLiteral("Continuous"));
        for (const BevelPixel& p : pixels) {
            const int darker = (14 - p.line) * 6;
            EXPECT_EQ(At(canvas, p.x, p.y), Minus(base, darker))
                << "at " << p.x << "," << p.y << " on base " << int(base.Red);
        }
    }
}

// --- Level meter --------------------------------------------------------------

TEST_F(GraphTest, LevelMeter_FullScaleSineFills422PixelsShortOfTheHundredPercentTick) {
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.PeakLeft = 32767;
    state.MeanLeft = 0.0;
    state.PeakRight = 0;

    graph.DrawLevelMeter();

    const QImage& meter = graph.LevelBitmap;
    EXPECT_EQ(At(meter, 1, 3), QColor(0, 255, 0));
    EXPECT_EQ(At(meter, 421, 3), QColor(0, 255, 0));
    EXPECT_EQ(At(meter, 422, 3), QColor(0, 170, 0));
    EXPECT_EQ(At(meter, 423, 3), Background());
    EXPECT_EQ(At(meter, 424, 3), graph.GridColor); // the 100 % tick
    for (int y = 1; y <= 6; ++y) {
        EXPECT_EQ(At(meter, 400, y), QColor(0, 170, 0)) << y;
    }
    EXPECT_EQ(At(meter, 400, 0), Background());
    EXPECT_EQ(At(meter, 400, 7), Background());
    EXPECT_EQ(At(meter, 400, 8), graph.GridColor); // the line between the rows
    // The right row is quiet: only its grid.
    EXPECT_EQ(At(meter, 5, 11), Background());
    EXPECT_EQ(At(meter, 4, 11), graph.GridColor);
    // The meter is copied to its place on the window.
    EXPECT_EQ(At(canvas, 18 + 422, 30 + 3), QColor(0, 170, 0));
    EXPECT_EQ(At(canvas, 18 + 423, 30 + 3), Background());
}

TEST_F(GraphTest, LevelMeter_AboveFullScaleIsDrawnToTheBitmapEnd) {
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.PeakRight = 32767;
    state.MeanRight = -2000.0; // a negative mean lifts the level past full scale

    graph.DrawLevelMeter();

    EXPECT_EQ(At(graph.LevelBitmap, 423, 11), QColor(0, 255, 0));
    EXPECT_EQ(At(graph.LevelBitmap, 424, 11), QColor(0, 170, 0));
}

TEST_F(GraphTest, LevelMeter_DoesNothingWhileTheInputIsClosed) {
    Paint(1);
    const QColor before = At(canvas, 100, 33);
    state.Recorder.Apply(RecorderEvent::InputClosed);
    state.PeakLeft = 32767;

    graph.DrawLevelMeter();

    EXPECT_EQ(At(canvas, 100, 33), before);
    EXPECT_EQ(graph.LevelHoldLeft, 0);
}

struct HoldCase {
    std::int16_t peak; // the loud buffer
    int firstHold;     // where the hold stands after it
    int lastHold;      // where it stops, not drawn
};

class PeakHoldTest : public GraphTest, public testing::WithParamInterface<HoldCase> {};

TEST_P(PeakHoldTest, MovesLeftTenPixelsPerBufferAndStopsUndrawnAtTenOrLess) {
    const HoldCase& c = GetParam();
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.PeakLeft = c.peak;
    graph.DrawLevelMeter();
    ASSERT_EQ(graph.LevelHoldLeft, c.firstHold);
    state.PeakLeft = 0;

    const auto isGreen = [&](int x) { return At(graph.LevelBitmap, x, 3) == QColor(0, 255, 0); };
    for (int hold = c.firstHold; hold > 10; hold -= 10) {
        graph.DrawLevelMeter();
        for (int x = hold - 4; x < hold; ++x) {
            EXPECT_TRUE(isGreen(x)) << "hold " << hold << " x " << x;
        }
        EXPECT_FALSE(isGreen(hold - 5)) << hold;
        EXPECT_FALSE(isGreen(hold)) << hold;
    }
    EXPECT_EQ(graph.LevelHoldLeft, c.lastHold);

    graph.DrawLevelMeter();
    EXPECT_EQ(graph.LevelHoldLeft, c.lastHold);
    for (int x = 0; x < graph.LevelBitmap.width(); ++x) {
        EXPECT_FALSE(isGreen(x)) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Peaks, PeakHoldTest,
                         testing::Values(HoldCase{32767, 412, 2}, // full scale: 422 pixels
                                         HoldCase{17083, 210, 10}),
                         [](const auto& info) { return "Peak" + std::to_string(info.param.peak); });

TEST_F(GraphTest, PeakHold_ANewerHigherPeakTakesOverTheHold) {
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.PeakLeft = 16384; // 211 pixels
    graph.DrawLevelMeter();
    EXPECT_EQ(graph.LevelHoldLeft, 201);

    state.PeakLeft = 32767;
    graph.DrawLevelMeter();
    EXPECT_EQ(graph.LevelHoldLeft, 412);
}

struct ClipShade {
    int counter;
    int red;
};

class ClipShadeTest : public GraphTest, public testing::WithParamInterface<ClipShade> {};

TEST_P(ClipShadeTest, ClipLightsTheLastFivePixelsOfItsRowFadingWithTheCounter) {
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.ClipHoldLeft = GetParam().counter;
    state.ClipHoldRight = 0;

    graph.DrawLevelMeter();

    const QColor red(GetParam().red, 0, 0);
    for (int x = 420; x <= 424; ++x) {
        for (int y = 1; y <= 6; ++y) {
            EXPECT_EQ(At(graph.LevelBitmap, x, y), red) << x << "," << y;
        }
    }
    EXPECT_NE(At(graph.LevelBitmap, 419, 3), red);
    EXPECT_NE(At(graph.LevelBitmap, 422, 7), red);
    EXPECT_NE(At(graph.LevelBitmap, 422, 11), red); // the right row did not clip
}

INSTANTIATE_TEST_SUITE_P(Counters, ClipShadeTest,
                         testing::Values(ClipShade{30, 255}, ClipShade{15, 225}, ClipShade{1, 197}),
                         [](const auto& info) {
                             return "Counter" + std::to_string(info.param.counter);
                         });

TEST_F(GraphTest, ClearMeters_LeaveOnlyTheBackgroundWithoutTicks) {
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.PeakLeft = 32767;
    state.MeanLeft = 1000.0;
    graph.DrawLevelMeter();
    graph.DrawDcMeter(false);

    graph.ClearLevelMeter();
    graph.ClearDcMeter();

    for (const auto& [x, y] : {std::pair{18 + 100, 30 + 3}, std::pair{18, 31}, std::pair{250, 81},
                               std::pair{250 + 20, 80 + 3}, std::pair{250 + 94, 80 + 1}}) {
        EXPECT_EQ(At(canvas, x, y), Background()) << x << "," << y;
    }
}

// --- DC meter -------------------------------------------------------------

struct DcCase {
    const char* name;
    double mean;
    double average;
    bool reduceChecked;
    int bar; // lit columns 1..bar
};

class DcMeterTest : public GraphTest, public testing::WithParamInterface<DcCase> {};

TEST_P(DcMeterTest, BarLengthFollowsTheShownValue) {
    const DcCase& c = GetParam();
    Paint(1);
    state.MeanLeft = c.mean;
    state.MeanRight = -c.mean;
    state.DcAverageLeft = c.average;
    state.DcAverageRight = -c.average;

    graph.DrawDcMeter(c.reduceChecked);

    const QImage& meter = graph.DcBitmap;
    const QColor odd(255, 185, 70);
    const QColor even(205, 135, 20);
    for (int y : {3, 11}) { // left and right rows, which show the same magnitude
        for (int x = 1; x <= c.bar; ++x) {
            EXPECT_EQ(At(meter, x, y), x % 2 != 0 ? odd : even) << x << "," << y;
        }
        if (c.bar < meter.width() - 1) {
            const QColor after = At(meter, c.bar + 1, y);
            EXPECT_NE(after, odd) << y;
            EXPECT_NE(after, even) << y;
        }
    }
    EXPECT_EQ(At(canvas, 250 + 1, 80 + 3), At(meter, 1, 3)); // copied into place
}

INSTANTIATE_TEST_SUITE_P(
    Values, DcMeterTest,
    testing::Values(DcCase{"TenthOfFullScaleReachesTheEnd", 3276.7, 0.0, false, 94},
                    DcCase{"NegativeLikePositive", -3276.7, 0.0, false, 94},
                    DcCase{"LargerIsCut", 20000.0, 0.0, false, 94},
                    DcCase{"HalfwayIsHalfTheBar", 1638.35, 0.0, false, 47},
                    DcCase{"ZeroShowsNoBar", 0.0, 0.0, false, 0},
                    DcCase{"CheckedBoxShowsTheAverage", 0.0, 1638.35, true, 47},
                    DcCase{"UncheckedBoxIgnoresTheAverage", 0.0, 1638.35, false, 0}),
    [](const testing::TestParamInfo<DcCase>& info) { return info.param.name; });

TEST_F(GraphTest, DcMeter_GridHasFiveLongAndNineShortTicks) {
    Paint(5);
    graph.DrawDcMeter(false);

    const QImage& meter = graph.DcBitmap;
    const QColor grid(48, 48, 80);
    for (int x : {0, 18, 37, 56, 75, 94}) { // long: rows 1..6
        EXPECT_EQ(At(meter, x, 1), grid) << x;
    }
    for (int x : {9, 28, 47, 65, 84}) { // short only: rows 2..6
        EXPECT_EQ(At(meter, x, 1), Background()) << x;
        EXPECT_EQ(At(meter, x, 2), grid) << x;
    }
    EXPECT_EQ(At(meter, 93, 8), grid);
    EXPECT_EQ(At(meter, 94, 8), Background()); // the line ends before x = 94
}

// --- Chart history -------------------------------------------------------

TEST_F(GraphTest, PushHistory_PutsTheNewestBufferFirstAndShiftsTheOthers) {
    Paint(1);
    const std::int16_t peaks[] = {32767, 0, 16384};
    for (std::int16_t peak : peaks) {
        state.PeakLeft = peak;
        state.PeakRight = static_cast<std::int16_t>(peak / 2);
        graph.PushHistory();
    }

    // 75 pixels for full scale.
    EXPECT_EQ(graph.LevelHistoryLeft[1], 38);
    EXPECT_EQ(graph.LevelHistoryLeft[2], 0);
    EXPECT_EQ(graph.LevelHistoryLeft[3], 75);
    EXPECT_EQ(graph.LevelHistoryRight[3], 37);
    EXPECT_EQ(graph.LevelHistoryLeft[4], 0);
}

TEST_F(GraphTest, RefreshChart_FillsBothLinesAndMarksTheLeftClipOneColumnRight) {
    Paint(1);
    state.PeakLeft = 32767;
    state.ClipHoldLeft = 30; // the buffer that clipped
    state.ClipHoldRight = 30;
    graph.PushHistory();
    state.PeakLeft = 0;
    state.ClipHoldLeft = 29;
    state.ClipHoldRight = 29;
    graph.PushHistory();
    state.ClipHoldLeft = 28;
    graph.PushHistory();

    graph.RefreshChart();

    const std::vector<int>& left = graph.Chart.Left;
    ASSERT_EQ(left.size(), 425u);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[2], 75);
    EXPECT_EQ(left[424], 0);
    EXPECT_EQ(graph.Chart.Right.size(), 425u);
    // Only the left channel's clip buffer gets a mark.
    EXPECT_EQ(graph.Chart.ClipMarks, std::vector<int>{4});
    // As drawn: the left line rises to the top edge in the column of x = 3;
    // the right one (drawn over the left) lies on the bottom row from x = 1
    // at the left edge to x = 425 at the right one.
    const QColor yellow(255, 255, 0);
    const QColor nearWhite(235, 235, 235);
    EXPECT_EQ(At(chart, 3, 10), yellow);
    for (int x : {1, 200, 424}) {
        EXPECT_EQ(At(chart, x, 74), nearWhite) << x;
    }
    EXPECT_EQ(At(chart, 0, 74), Minus(state.WindowColor, 40));
    // The mark, a red ellipse 3 pixels wide and 5 high, hangs from the top
    // edge in the column of x = 4.
    for (const QPoint red : {QPoint(4, 0), QPoint(3, 2), QPoint(5, 2), QPoint(4, 4)}) {
        EXPECT_TRUE(IsRed(At(chart, red.x(), red.y()))) << red.x() << "," << red.y();
    }
    EXPECT_EQ(RedPixelsOfChart(), 11);

    // The mark travels right with the history.
    graph.PushHistory();
    graph.RefreshChart();
    EXPECT_EQ(graph.Chart.ClipMarks, std::vector<int>{5});
    EXPECT_TRUE(IsRed(At(chart, 5, 0)));
    EXPECT_EQ(At(chart, 4, 10), yellow);
    EXPECT_NE(At(chart, 3, 10), yellow);
    EXPECT_EQ(RedPixelsOfChart(), 11);
}

TEST_F(GraphTest, History_KeepsOnlyAsManyBuffersAsTheChartIsWide) {
    Paint(1);
    state.PeakLeft = 32767;
    graph.PushHistory();
    state.PeakLeft = 0;
    for (int i = 0; i < 424; ++i) {
        graph.PushHistory();
    }
    EXPECT_EQ(graph.LevelHistoryLeft[425], 75);

    graph.PushHistory();
    EXPECT_EQ(graph.LevelHistoryLeft[425], 0);
    EXPECT_EQ(graph.LevelHistoryLeft[426], 0); // nothing is kept beyond the chart
}

TEST_F(GraphTest, ClearHistory_EmptiesTheChartOnTheNextRefresh) {
    Paint(1);
    state.PeakLeft = 32767;
    state.ClipHoldLeft = 30;
    graph.PushHistory();

    graph.ClearHistory();
    graph.RefreshChart();

    EXPECT_TRUE(std::all_of(graph.Chart.Left.begin(), graph.Chart.Left.end(),
                            [](int y) { return y == 0; }));
    EXPECT_TRUE(graph.Chart.ClipMarks.empty());
    EXPECT_EQ(RedPixelsOfChart(), 0);
    EXPECT_EQ(At(chart, 1, 0), Minus(state.WindowColor, 40));
}

// A new recording empties both lines at once; the marks go with the next
// refresh of the cleared history.
TEST_F(GraphTest, ClearChartLines_LeavesOnlyTheChartColourAndTheMarks) {
    Paint(1);
    state.ClipHoldLeft = 30;
    graph.PushHistory();
    state.ClipHoldLeft = 0;
    ShowSteadyLevels(16384, 16384);
    ASSERT_EQ(graph.Chart.ClipMarks.size(), 0u) << "the clip has left the chart";
    state.ClipHoldLeft = 30;
    graph.PushHistory();
    graph.RefreshChart();
    ASSERT_EQ(At(chart, 200, 37), QColor(235, 235, 235));

    graph.ClearChartLines();

    EXPECT_TRUE(graph.Chart.Left.empty());
    EXPECT_TRUE(graph.Chart.Right.empty());
    EXPECT_EQ(At(chart, 200, 37), Minus(state.WindowColor, 40));
    EXPECT_EQ(RedPixelsOfChart(), 11);
}

// --- Time bar -----------------------------------------------------------------

TEST_F(GraphTest, TimeBarBackground_TurnsDarkGreenOnceTheLoopWrapped) {
    Paint(1);
    graph.DrawTimeBarBackground();
    EXPECT_EQ(At(timeBar, 2, 8), Background());

    state.LoopWrapped = true;
    graph.DrawTimeBarBackground();
    EXPECT_EQ(At(timeBar, 2, 8), QColor(50, 130, 50));
    // Minute lines span rows 4..12, division lines rows 1..15.
    EXPECT_EQ(At(timeBar, 7, 3), QColor(50, 130, 50));
    EXPECT_EQ(At(timeBar, 7, 4), graph.GridColor);
    EXPECT_EQ(At(timeBar, 7, 12), graph.GridColor);
    EXPECT_EQ(At(timeBar, 7, 13), QColor(50, 130, 50));
    EXPECT_EQ(At(timeBar, 57, 8), graph.GridColor); // minute 8 at 56.53 rounds up
    EXPECT_EQ(At(timeBar, 56, 8), QColor(50, 130, 50));
    for (int x : {0, 141, 283, 424}) { // three divisions on the 3-minute bar
        EXPECT_EQ(At(timeBar, x, 1), graph.GridColor) << x;
        EXPECT_EQ(At(timeBar, x, 15), graph.GridColor) << x;
        EXPECT_EQ(At(timeBar, x, 16), QColor(50, 130, 50)) << x;
    }
}

// The progress mark at x is light green on odd and dark green on even columns.
QColor MarkAt(int x) {
    return x % 2 != 0 ? QColor(80, 250, 80) : QColor(0, 170, 0);
}

bool IsMark(const QImage& bar, int x) {
    const QColor color = bar.pixelColor(x, 8);
    return color == QColor(80, 250, 80) || color == QColor(0, 170, 0);
}

TEST_F(GraphTest, TimeMark_DrawsOneColumnAtTheRecordedPosition) {
    Paint(1); // 3 minutes: 422 pixels for 180 seconds
    graph.DrawTimeBarBackground();
    state.BlocksShown = 10;

    graph.DrawTimeMark();

    for (int y = 1; y <= 15; ++y) {
        EXPECT_EQ(At(timeBar, 2, y), MarkAt(2)) << y;
    }
    EXPECT_EQ(At(timeBar, 2, 0), Background());
    EXPECT_EQ(At(timeBar, 2, 16), Background());
    EXPECT_FALSE(IsMark(timeBar, 1));
    EXPECT_FALSE(IsMark(timeBar, 3));
}

// The mark moves a column every few buffers (every 4.3 on the 3-minute
// scale, every 850 on the 10-hour one): a mark already on the bar is not
// drawn and shown again, one on a bar drawn anew is.
TEST_F(GraphTest, TimeMark_AsksForARepaintOnlyWhenItChangesTheBar) {
    Paint(1);
    graph.DrawTimeBarBackground();
    state.BlocksShown = 12; // column 3 (2.35 pixels a second)
    graph.DrawTimeMark();
    struct Step {
        const char* what;
        std::function<void()> before;
        bool shown;
    };
    const Step steps[] = {
        {"the same column", [] {}, false},
        {"the next buffer, same column", [&] { state.BlocksShown = 13; }, false},
        {"the next column", [&] { state.BlocksShown = 15; }, true},
        {"a bar drawn anew", [&] { graph.DrawTimeBarBackground(); }, true},
        {"a new layout", [&] { graph.LayoutMainWindow(); }, true},
    };
    for (const Step& step : steps) {
        step.before();
        changes.clear();
        graph.DrawTimeMark();
        EXPECT_EQ(changes.size(), step.shown ? 1u : 0u) << step.what;
    }
    EXPECT_TRUE(IsMark(timeBar, 4));
}

TEST_F(GraphTest, RedrawTimeBar_WideningFromThreeToFiveMinutesCompressesTheProgress) {
    Paint(1);
    state.BlocksShown = 1620; // 2 minutes 42 seconds
    graph.RedrawTimeBar();
    EXPECT_TRUE(IsMark(timeBar, 380));
    EXPECT_FALSE(IsMark(timeBar, 381));

    state.TimeScaleMinutes = 5;
    graph.DrawTimeScale(QStringLiteral("Continuous"));
    graph.RedrawTimeBar();

    for (int x = 1; x <= 228; ++x) {
        EXPECT_EQ(At(timeBar, x, 8), MarkAt(x)) << x;
    }
    EXPECT_FALSE(IsMark(timeBar, 229));
    EXPECT_FALSE(IsMark(timeBar, 380));
    // The five-minute grid: divisions at 0, 85, 170, 254, 339, 424.
    EXPECT_EQ(At(timeBar, 254, 2), graph.GridColor);
    EXPECT_EQ(At(timeBar, 283, 2), Background());
}

TEST_F(GraphTest, RedrawTimeBar_FullScaleProgressStopsTwoPixelsShortOfTheEnd) {
    Paint(1);
    state.BlocksShown = 1800;

    graph.RedrawTimeBar();

    EXPECT_EQ(At(timeBar, 422, 8), MarkAt(422));
    EXPECT_FALSE(IsMark(timeBar, 423));
    EXPECT_FALSE(IsMark(timeBar, 0));
}

// --- Time scale -----------------------------------------------------------

struct ScaleCase {
    int minutes;
    std::vector<QString> labels;
    std::vector<int> ticks; // window x of the ticks under the bar
};

class TimeScaleTest : public GraphTest, public testing::WithParamInterface<ScaleCase> {};

TEST_P(TimeScaleTest, LabelsAndTicksFollowTheScaleLength) {
    const ScaleCase& c = GetParam();
    const TimeScaleRow row = TimeScaleFor(c.minutes);
    ASSERT_EQ(row.Divisions + 1, static_cast<int>(c.labels.size()));
    for (int d = 0; d <= row.Divisions; ++d) {
        EXPECT_EQ(TimeScaleLabel(row, d), c.labels[d]) << d;
    }

    state.TimeScaleMinutes = c.minutes;
    graph.PaintWindow(QStringLiteral("Continuous"));
    // Ticks run down from the bar's bottom edge; labels start at row 249.
    for (int x : c.ticks) {
        for (int y = 244; y <= 248; ++y) {
            EXPECT_EQ(At(canvas, x, y), graph.TextColor) << x << "," << y;
        }
        EXPECT_NE(At(canvas, x + 1, 246), graph.TextColor) << x;
    }
    EXPECT_FLOAT_EQ(graph.TimeBarPixelsPerSecond, 422.0f / (c.minutes * 60));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, TimeScaleTest,
    testing::Values(
        ScaleCase{3, {"0min", "1min", "2min", "3"}, {18, 159, 301, 442}},
        ScaleCase{5, {"0min", "1min", "2min", "3min", "4min", "5"}, {18, 103, 188, 272, 357, 442}},
        ScaleCase{15, {"0min", "5min", "10min", "15"}, {18, 159, 301, 442}},
        ScaleCase{120, {"0min", "30min", "60min", "90min", "120"}, {18, 124, 230}},
        ScaleCase{240, {"0 hr", "1 hr", "2 hr", "3 hr", "4"}, {18, 124, 336}},
        ScaleCase{
            600,
            {"0 hr", "1 hr", "2 hr", "3 hr", "4 hr", "5 hr", "6 hr", "7 hr", "8 hr", "9 hr", "10"},
            {60, 230, 442}}),
    [](const auto& info) { return std::to_string(info.param.minutes) + "Minutes"; });

TEST(TimeScaleCaption, NamesTheModeExceptOnTheHourScales) {
    const QString mode = QStringLiteral("Loop 5 min");
    EXPECT_EQ(TimeScaleCaption(5, mode), QStringLiteral("Recording Mode - Loop 5 min"));
    EXPECT_EQ(TimeScaleCaption(120, mode), QStringLiteral("Recording Mode - Loop 5 min"));
    EXPECT_EQ(TimeScaleCaption(240, mode), QStringLiteral("Time Recorded, hour"));
    EXPECT_EQ(TimeScaleCaption(600, mode), QStringLiteral("Time Recorded, hour"));
}

TEST(TimeScaleFor, ALengthOutsideTheListGetsOneDivision) {
    const TimeScaleRow row = TimeScaleFor(7);
    EXPECT_EQ(TimeScaleLabel(row, 0), QStringLiteral("0min"));
    EXPECT_EQ(TimeScaleLabel(row, row.Divisions), QStringLiteral("7"));
}

bool HasTextIn(const QImage& image, const QRect& area, const QColor& text) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == text) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(GraphTest, DrawTimeScale_RemovesTheLabelsOfThePreviousScale) {
    Paint(1);
    // "2min" of the 3-minute scale starts at 301 - 7; nothing of the
    // 5-minute scale is written between its "3min" and "4min".
    const QRect oldLabel(300, 252, 40, 9);
    ASSERT_TRUE(HasTextIn(canvas, oldLabel, graph.TextColor));

    state.TimeScaleMinutes = 5;
    graph.DrawTimeScale(QStringLiteral("Continuous"));

    EXPECT_FALSE(HasTextIn(canvas, oldLabel, graph.TextColor));
    EXPECT_TRUE(HasTextIn(canvas, QRect(357 - 7, 250, 20, 11), graph.TextColor)); // "4min"
}

TEST_F(GraphTest, DrawTimeScale_RepaintsTheBandUnderTheBarInTheWindowColour) {
    Paint(1);
    const QColor leftover(1, 2, 3);
    canvas.fill(leftover);

    graph.DrawTimeScale(QStringLiteral("Continuous"));

    const QColor window = Minus(state.WindowColor, 0);
    // Bevel line 14 at row 257, then rows 258..261 widening to the right.
    EXPECT_EQ(At(canvas, 4, 257), window);
    EXPECT_EQ(At(canvas, 6, 258), window);
    EXPECT_EQ(At(canvas, 456, 258), window);
    EXPECT_EQ(At(canvas, 5, 258), leftover);
    EXPECT_EQ(At(canvas, 457, 258), leftover);
    EXPECT_EQ(At(canvas, 3, 261), window);
    EXPECT_EQ(At(canvas, 459, 261), window);
    EXPECT_EQ(At(canvas, 2, 261), leftover);
    EXPECT_EQ(At(canvas, 200, 262), leftover);
}

TEST_F(GraphTest, DrawTimeScale_WritesTheCaptionAboveTheBar) {
    Paint(1);
    EXPECT_TRUE(HasTextIn(canvas, QRect(18 + 145, 215, 150, 12), graph.TextColor));
}

// --- The window is told to show what changed ---------------------------------

TEST_F(GraphTest, EveryDrawingAsksTheWindowToUpdate) {
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    const std::function<void()> drawings[] = {
        [&] { graph.PaintWindow(QStringLiteral("Continuous")); },
        [&] { graph.DrawTimeScale(QStringLiteral("Continuous")); },
        [&] { graph.DrawLevelMeter(); },
        [&] { graph.DrawDcMeter(false); },
        [&] { graph.ClearLevelMeter(); },
        [&] { graph.ClearDcMeter(); },
        [&] { graph.DrawTimeMark(); },
        [&] { graph.DrawTimeBarBackground(); },
        [&] { graph.RedrawTimeBar(); },
        [&] { graph.RefreshChart(); },
        [&] { graph.ClearChartLines(); },
    };
    for (std::size_t i = 0; i < std::size(drawings); ++i) {
        const int before = surfaceChanges;
        drawings[i]();
        EXPECT_GT(surfaceChanges, before) << "drawing " << i;
    }
}

// A tick redraws the meters, the time mark and the chart; asking for the
// whole canvas would repaint every control over it ten times a second.
TEST_F(GraphTest, TickDrawingsAskOnlyForWhatTheyChanged) {
    Paint(1);
    state.Recorder.Apply(RecorderEvent::InputOpened);
    struct Case {
        const char* name;
        std::function<void()> draw;
        QRect canvasArea;
        bool timeBar;
        bool chart;
    };
    const auto meterArea = [](const QImage& bitmap, const Edges& place) {
        return QRect(place.Left, place.Top, bitmap.width(), bitmap.height());
    };
    const Case cases[] = {
        {"level meter", [&] { graph.DrawLevelMeter(); },
         meterArea(graph.LevelBitmap, graph.LevelMeter), false, false},
        {"DC meter", [&] { graph.DrawDcMeter(false); }, meterArea(graph.DcBitmap, graph.DcMeter),
         false, false},
        {"time mark", [&] { graph.DrawTimeMark(); }, QRect(), true, false},
        {"chart", [&] { graph.RefreshChart(); }, QRect(), false, true},
    };
    for (const Case& c : cases) {
        changes.clear();
        c.draw();
        ASSERT_EQ(changes.size(), 1u) << c.name;
        EXPECT_EQ(changes[0].CanvasArea, c.canvasArea) << c.name;
        EXPECT_EQ(changes[0].TimeBar, c.timeBar) << c.name;
        EXPECT_EQ(changes[0].Chart, c.chart) << c.name;
    }
}

// --- Drawing on a scaled screen ------------------------------------------------

// The recorder window's surfaces at a device pixel ratio, drawn from a shared
// state.
struct SurfacesAt {
    SurfacesAt(SharedState& state, qreal ratio)
        : canvas(ScaledPicture(464, 301, ratio)), timeBar(ScaledPicture(429, 21, ratio)),
          chart(ScaledPicture(431, 75, ratio)),
          graph(state, {canvas, timeBar, chart}, [](const SurfaceChange&) {}) {
        canvas.fill(Qt::white);
        timeBar.fill(Qt::white);
        chart.fill(Qt::white);
    }

    // A paint with the meters, the time bar and the chart showing some input.
    void DrawAll() {
        graph.PaintWindow(QStringLiteral("Continuous"));
        graph.DrawLevelMeter();
        graph.DrawDcMeter(false);
        graph.RedrawTimeBar();
        graph.PushHistory();
        graph.RefreshChart();
    }

    QImage canvas;
    QImage timeBar;
    QImage chart;
    Graph graph;
};

TEST_F(GraphTest, AtTwiceThePixelRatio_EveryLogicalPixelIsATwoByTwoBlockAndTextIsFiner) {
    state.Recorder.Apply(RecorderEvent::InputOpened);
    state.PeakLeft = 20000;
    state.PeakRight = 9000;
    state.MeanLeft = 500;
    state.MeanRight = -700;
    state.ClipHoldLeft = 30;
    state.ClipHoldRight = 12;
    state.BlocksShown = 900;
    SurfacesAt plain(state, 1.0);
    SurfacesAt scaled(state, 2.0);
    plain.DrawAll();
    scaled.DrawAll();

    ASSERT_EQ(scaled.canvas.size(), QSize(928, 602));
    EXPECT_EQ(scaled.graph.LevelMeter.Right, plain.graph.LevelMeter.Right) << "logical layout";
    EXPECT_EQ(scaled.graph.ImageTime.Width, plain.graph.ImageTime.Width);
    EXPECT_EQ(scaled.graph.LevelBitmap.size(), 2 * plain.graph.LevelBitmap.size());
    EXPECT_EQ(scaled.timeBar.size(), 2 * plain.timeBar.size());

    // Bars, ticks, holds and clip marks carry no text: whole pictures match.
    EXPECT_EQ(BlockMismatch(plain.graph.LevelBitmap, scaled.graph.LevelBitmap,
                            plain.graph.LevelBitmap.rect()),
              "");
    EXPECT_EQ(
        BlockMismatch(plain.graph.DcBitmap, scaled.graph.DcBitmap, plain.graph.DcBitmap.rect()),
        "");
    EXPECT_EQ(BlockMismatch(plain.timeBar, scaled.timeBar, plain.timeBar.rect()), "");
    // The chart: its clip mark, and the flat part of its lines along the
    // bottom row.
    EXPECT_EQ(scaled.chart.size(), 2 * plain.chart.size());
    EXPECT_EQ(BlockMismatch(plain.chart, scaled.chart, QRect(0, 0, 8, 6)), "");
    EXPECT_EQ(BlockMismatch(plain.chart, scaled.chart, QRect(10, 65, 400, 10)), "");
    // On the canvas: the level meter where it was copied, the bevel left of
    // it and a tick of its scale.
    for (const QRect& area : {QRect(18, 30, 425, 16), QRect(4, 16, 14, 30), QRect(60, 46, 1, 3)})
        EXPECT_EQ(BlockMismatch(plain.canvas, scaled.canvas, area), "") << area.x();
    // The caption is drawn at the screen's resolution, not pixel-doubled.
    EXPECT_TRUE(HasDetailFinerThanLogicalPixels(scaled.canvas, QRect(178, 17, 120, 12)));
}

} // namespace
} // namespace tovrik
