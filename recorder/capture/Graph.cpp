// The recorder window's drawing: frames and scales, meters, level chart and time bar.
#include "recorder/capture/Graph.h"

#include "recorder/core/Painting.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tovrik {

namespace {

// Each framed box gets this many one-pixel rings outside its edges, ring i lying i pixels out and
// shaded by BevelColor(i). DrawTimeScale uses the shade of the outermost ring as the window colour
// when it erases old labels.
constexpr int BevelLines = 14;
// The largest 16-bit sample value. LevelScale maps it to the meter's width less 2 pixels: with a
// client width of 640 the meter spans 18..618, so LevelScale = 598 / 32767 ≈ 0.01825, and a peak
// 16384 above the mean fills 299 pixels.
constexpr double FullScale = 32767.0;
// One tenth of full scale fills the DC meter.
constexpr double DcFullScale = 3276.7;

// Meter and mark bars alternate by column: the light colour on odd columns, the dark one on even
// ones. BarDarkGreen is also the even-column colour of the time mark.
const QColor BarGreen{0, 255, 0};
const QColor BarDarkGreen{0, 170, 0};
const QColor DcBarLight{255, 185, 70};
const QColor DcBarDark{205, 135, 20};
const QColor MarkLight{80, 250, 80};
// The time bar's background after the recording loop has wrapped, in place of the scheme shade.
const QColor LoopWrappedGreen{50, 130, 50};

// Rounds to the nearest integer, halves to the even neighbour.
int RoundEven(double value) {
    // std::nearbyint rounds in the current floating-point rounding mode, which is to-nearest with
    // ties to even unless changed. So 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

// One-pixel columns x = 1..count over rows top..bottom-1, odd columns in the
// first colour and even ones in the second, as far as the bitmap reaches.
void AlternatingColumns(QPainter& painter, int count, int width, int top, int bottom,
                        const QColor& odd, const QColor& even) {
    // Clamping to width - 1 keeps every column inside the bitmap, whose columns are 0..width-1.
    // With count 700 and width 601, columns 1..600 are drawn; a count of 0 or less draws nothing.
    const int last = std::min(count, width - 1);
    for (int x = 1; x <= last; ++x) {
        Line(painter, x, top, x, bottom, (x % 2 != 0) ? odd : even);
    }
}

// Columns x = 1..count of rows top..bottom-1 of `bars`, a meter's bars drawn
// full length, copied onto the painter's picture as far as the bitmap
// reaches: the same pixels as AlternatingColumns over that count.
void BarPart(QPainter& painter, const QImage& bars, int count, int width, int top, int bottom) {
    const int last = std::min(count, width - 1);
    // A count of zero or less would give an empty or negative clip rectangle, so nothing is drawn.
    if (last < 1) {
        return;
    }
    // The clip keeps columns 1..last and rows top..bottom-1. Drawing the whole bar picture at the
    // origin then puts each bar column at its own x, so a count of 120 shows exactly columns
    // 1..120 of the prepared stripes.
    painter.setClipRect(QRect(1, top, last, bottom - top));
    painter.drawImage(0, 0, bars);
    // Clipping is switched off again because the caller keeps drawing with this painter, for
    // example the clip indicator after the bars.
    painter.setClipping(false);
}

// The progress line of the time bar at x.
void TimeMarkLine(QPainter& painter, int x, int height) {
    // Odd columns take MarkLight and even ones BarDarkGreen. Filling columns 1..n one by one, as
    // RedrawTimeBar does, therefore gives a striped bar that looks the same as a mark grown step
    // by step.
    Line(painter, x, 1, x, height - 1, (x % 2 != 0) ? MarkLight : BarDarkGreen);
}

// A painter with the pixel-exact settings and the font every drawing here uses.
void PreparePainter(QPainter& painter) {
    // Only the canvas and the time bar painters get a font; the meter painters skip this step
    // because building the font from its family name costs more than the drawing.
    PreparePixelPainter(painter);
    painter.setFont(PixelFont(QStringLiteral("Microsoft Sans Serif")));
}

// A clip mark is a red ellipse 3 pixels wide and 5 high, in a square picture.
constexpr int ClipMarkSize = 5;

// One pixel sits at the top and one at the bottom of column 2, with a 3×3 block between them;
// everything else stays transparent so the chart shows through. DrawChart shifts the picture left
// by ClipMarkSize / 2 = 2 to centre column 2 on the mark's x.
QImage ClipMarkPicture() {
    QImage picture(ClipMarkSize, ClipMarkSize, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const QRgb red = qRgb(255, 0, 0);
    picture.setPixel(2, 0, red);
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            picture.setPixel(x, y, red);
        }
    }
    picture.setPixel(2, 4, red);
    return picture;
}

// The picture position of the chart value (x, y) on a chart of this size:
// the values span the pixel centres from the left and bottom edges to the
// right and top edges.
QPointF ChartPosition(double x, double y, QSize size) {
    const double width = size.width();
    const double height = size.height();
    // Example with a width of 601: x = 1 gives 0.5 + 600/601 ≈ 1.498, and x = 601 gives 600.5, the
    // last pixel centre. Vertically, y = 0 lands on height - 0.5, the bottom row, and y = height
    // lands on 0.5, the top row; larger values fall above the picture.
    return {0.5 + x * (width - 1) / width, 0.5 + (height - y) * (height - 1) / height};
}

// Pairs one time-scale setting in minutes with its row of divisions, label step, label shift and
// unit.
struct LabelledScale {
    int Minutes;
    TimeScaleRow Row;
};

} // namespace

// Looks the setting up in a fixed table. For example, 15 gives three divisions labelled every 5
// minutes, shifted 9 pixels, and 240 gives four divisions of one hour. Any other value gets a
// single division, labelled 0 and then the minutes themselves.
TimeScaleRow TimeScaleFor(int minutes) {
    const QString min = QStringLiteral("min");
    const QString hr = QStringLiteral(" hr");
    const LabelledScale scales[] = {
        {3, {3, 1, 7, min}},  {5, {5, 1, 7, min}},   {10, {10, 1, 7, min}}, {15, {3, 5, 9, min}},
        {20, {4, 5, 9, min}}, {30, {6, 5, 9, min}},  {60, {6, 10, 9, min}}, {120, {4, 30, 6, min}},
        {240, {4, 1, 6, hr}}, {600, {10, 1, 6, hr}},
    };
    for (const LabelledScale& scale : scales) {
        if (scale.Minutes == minutes) {
            return scale.Row;
        }
    }
    return {1, minutes, 7, min};
}

QString TimeScaleLabel(const TimeScaleRow& row, int division) {
    const QString number = QString::number(division * row.LabelStep);
    // The unit follows every label but the last. On the 15-minute row, division 0 reads "0min" and
    // division 3 reads "15".
    return division < row.Divisions ? number + row.Unit : number;
}

QString TimeScaleCaption(int minutes, const QString& modeText) {
    // 240 and 600 are the only table rows counted in hours, so only they get the hour caption.
    if (minutes == 240 || minutes == 600) {
        return QStringLiteral("Time Recorded, hour");
    }
    return QStringLiteral("Recording Mode - ") + modeText;
}

Graph::Graph(SharedState& state, MainWindowSurface surface,
             std::function<void(const SurfaceChange&)> surfaceChanged)
    : state_(state), surface_(surface), surfaceChanged_(std::move(surfaceChanged)) {}

QColor Graph::SchemeMinus(int amount) const {
    const Rgb& base = state_.WindowColor;
    // Takes `amount` off each channel of the window colour. The chart uses 40, and the meter and
    // time bar backgrounds use 50.
    return WrappedRgb(base.Red - amount, base.Green - amount, base.Blue - amount);
}

QColor Graph::BevelColor(int line) const {
    return BevelShade(state_, line, BevelLines);
}

// Order matters here. The colours are chosen first because the layout sizes the chart in
// ChartColor. The layout must then run before the frames, scale and chart are drawn, since they
// use its rectangles and pictures.
void Graph::PaintWindow(const QString& modeText) {
    const Rgb& base = state_.WindowColor;
    const Rgb text = SchemeTextColor(base);
    TextColor = ToQColor(text);
    const int sum = base.Red + base.Green + base.Blue;
    // A window whose channels sum to at most 500 counts as dark and gets a light grid and bright
    // series. A light window, for example (240, 240, 240) with a sum of 720, gets a dark grid and
    // dark red and blue series.
    if (sum <= 500) {
        GridColor = QColor(192, 192, 192);
        Series1Color = QColor(255, 255, 0);
        Series2Color = QColor(235, 235, 235);
    } else {
        GridColor = QColor(48, 48, 80);
        Series1Color = QColor(150, 0, 0);
        Series2Color = QColor(0, 0, 150);
    }
    ChartColor = SchemeMinus(40);

    // The canvas keeps its picture between paints, so a paint starts by
    // erasing it to the window colour as the window system would.
    surface_.Canvas.fill(ToQColor(base));
    LayoutMainWindow();
    DrawFramesAndScales();
    DrawTimeScale(modeText);
    DrawChart();
    surfaceChanged_({QRect(QPoint(0, 0), LogicalSize(surface_.Canvas)), true, true});
}

void Graph::LayoutMainWindow() {
    const int clientWidth = LogicalSize(surface_.Canvas).width();
    const qreal ratio = surface_.Canvas.devicePixelRatio();

    // Right and Bottom are inner edges, so a bitmap is Right - Left + 1 pixels wide. The level
    // bitmap is Bottom - Top = 16 rows high, holding rows 1..6 for the left channel and 9..14 for
    // the right.
    LevelMeter = {18, clientWidth - 22, 30, 46};
    LevelScale = static_cast<float>((LevelMeter.Right - LevelMeter.Left - 2) / FullScale);
    ResizePicture(LevelBitmap, LevelMeter.Right - LevelMeter.Left + 1,
                  LevelMeter.Bottom - LevelMeter.Top, ratio, Qt::black, OldPicture::Keep);

    DcMeter = {250, 344, 80, 96};
    DcBox = {380, 440, 80, 96};
    // The full DC meter width stands for one tenth of full scale: 94 / 3276.7 ≈ 0.0287 pixels per
    // sample unit, which matches the 0..10 % labels drawn under it.
    DcScale = static_cast<float>((DcMeter.Right - DcMeter.Left) / DcFullScale);
    ResizePicture(DcBitmap, DcMeter.Right - DcMeter.Left + 1, DcMeter.Bottom - DcMeter.Top, ratio,
                  Qt::black, OldPicture::Keep);

    ChartWave.Left = LevelMeter.Left;
    ChartWave.Width = LevelMeter.Right - LevelMeter.Left + 1;
    ChartPointCount = ChartWave.Width;
    ChartScale = static_cast<float>(ChartWave.Height / FullScale);
    ResizePicture(surface_.Chart, ChartWave.Width, ChartWave.Height, ratio, ChartColor);

    // The time bar's top comes from ImageTime.Top, which this method reads but does not set. The
    // bar's picture is 17 rows high, one more than Bottom - Top.
    TimeBar = {18, clientWidth - 22, ImageTime.Top, ImageTime.Top + 16};
    ImageTime.Left = TimeBar.Left;
    ImageTime.Width = TimeBar.Right - TimeBar.Left + 1;
    ImageTime.Height = 17;
    ResizePicture(surface_.TimeBar, ImageTime.Width, ImageTime.Height, ratio, Qt::black,
                  OldPicture::Keep);
    // Any column computed from a non-negative block count differs from -1, so the next
    // DrawTimeMark draws on the freshly sized picture.
    shownMarkColumn_ = -1;
}

void Graph::DrawFramesAndScales() {
    QImage& canvas = surface_.Canvas;
    if (canvas.isNull()) {
        return;
    }
    QPainter painter(&canvas);
    PreparePainter(painter);

    const Edges& level = LevelMeter;
    const int chartTop = ChartWave.Top;
    const int chartBottom = ChartWave.Top + ChartWave.Height;
    // The level meter and both DC boxes get full rings. The chart gets only its side rings,
    // between the chart's top and bottom. The time bar also gets only its sides here, because
    // DrawTimeScale adds its top and bottom.
    for (int i = 1; i <= BevelLines; ++i) {
        const QColor color = BevelColor(i);
        for (const Edges& box : {LevelMeter, DcMeter, DcBox}) {
            const auto [l, r, t, b] = box;
            Line(painter, l - i, t - i, r + i, t - i, color);
            Line(painter, l - i, b + i - 1, r + i, b + i - 1, color);
            Line(painter, l - i, t - i, l - i, b + i - 1, color);
            Line(painter, r + i, t - i, r + i, b + i, color);
        }
        Line(painter, level.Left - i, chartTop, level.Left - i, chartBottom, color);
        Line(painter, level.Right + i, chartTop, level.Right + i, chartBottom, color);
        const auto [l, r, t, b] = TimeBar;
        Line(painter, l - i, t - i, l - i, b + i - 1, color);
        Line(painter, r + i, t - i, r + i, b + i, color);
    }

    painter.setPen(TextColor);
    Text(painter, level.Left + 160, level.Top - 13, QStringLiteral("Input Signal Level, %"));
    Text(painter, DcMeter.Left + 20, DcMeter.Top - 13, QStringLiteral("DC Offset, %"));

    for (int i = 0; i <= 10; ++i) {
        // Integer division spreads 11 ticks over the meter: a span of 600 puts one every 60
        // pixels, labelled 0..100.
        const int x = level.Left + i * (level.Right - level.Left) / 10;
        Line(painter, x, level.Bottom, x, level.Bottom + 3, TextColor);
        Text(painter, x - 6, level.Bottom + 1, QString::number(10 * i));
    }
    const Edges& dc = DcMeter;
    for (int i = 0; i <= 5; ++i) {
        // The DC span is 94 pixels, so the ticks fall at 0, 18, 37, 56, 75 and 94, labelled 0..10
        // in steps of 2.
        const int x = dc.Left + i * (dc.Right - dc.Left) / 5;
        Line(painter, x, dc.Bottom, x, dc.Bottom + 3, TextColor);
        Text(painter, x - 6, dc.Bottom + 1, QString::number(2 * i));
    }
}

void Graph::DrawTimeScale(const QString& modeText) {
    const auto [l, r, t, b] = TimeBar;
    // The scale is set before the canvas check, so DrawTimeMark has it even while no canvas
    // exists. A bar from 18 to 618 on the 3-minute scale gives 598 / 180 ≈ 3.32 pixels per second.
    TimeBarPixelsPerSecond =
        static_cast<float>(static_cast<double>(r - l - 2) / (state_.TimeScaleMinutes * 60.0));

    QImage& canvas = surface_.Canvas;
    if (canvas.isNull()) {
        return;
    }
    QPainter painter(&canvas);
    PreparePainter(painter);

    for (int i = 1; i <= BevelLines; ++i) {
        const QColor color = BevelColor(i);
        Line(painter, l - i, t - i, r + i, t - i, color);
        Line(painter, l - i, t - i, l - i, b + i - 1, color);
        Line(painter, r + i, t - i, r + i, b + i, color);
    }
    // The bottom rings are drawn after all top and side rings, so they lie over the lower ends of
    // the side rings.
    for (int i = 1; i <= BevelLines; ++i) {
        Line(painter, l - i, b + i - 1, r + i, b + i - 1, BevelColor(i));
    }
    // The band under the bar, where the labels of the previous scale were.
    const QColor windowColor = BevelColor(BevelLines);
    // Rows b + 14..b + 17 are repainted in the window colour so that labels left by a scale with
    // other divisions do not remain.
    for (int d = 15; d <= 18; ++d) {
        Line(painter, l - d + 3, b + d - 1, r + d, b + d - 1, windowColor);
    }

    const TimeScaleRow row = TimeScaleFor(state_.TimeScaleMinutes);
    painter.setPen(TextColor);
    for (int d = 0; d <= row.Divisions; ++d) {
        // Divisions are spaced by rounded fractions of the span: a span of 600 with 4 divisions
        // puts ticks at 0, 150, 300, 450 and 600 pixels from the left.
        const int x = l + RoundEven(static_cast<double>(r - l) * d / row.Divisions);
        Line(painter, x, b, x, b + 7, TextColor);
        Text(painter, x - row.LabelShift, b + 5, TimeScaleLabel(row, d));
    }
    Text(painter, l + 145, t - 13, TimeScaleCaption(state_.TimeScaleMinutes, modeText));
    painter.end();
    surfaceChanged_({QRect(QPoint(0, 0), LogicalSize(canvas)), false});
}

void Graph::DrawLevelRow(QPainter& painter, const MeterRow& row) {
    const int width = LogicalSize(LevelBitmap).width();
    // The mean is rounded and taken off the peak first, so a DC offset does not lengthen the bar.
    // For example, a peak of 10000 with a mean of 200.4 and the scale above gives RoundEven(9800 ×
    // 0.01825) = 179 pixels.
    const int n = RoundEven((row.Peak - RoundEven(row.Mean)) * static_cast<double>(LevelScale));
    // Hold keeps the longest bar seen. DrawLevelMeter lowers it by 10 after each draw, so the
    // 5-pixel hold mark sinks back slowly; it is drawn only beyond 10 pixels.
    if (n > row.Hold) {
        row.Hold = n;
    }
    if (row.Hold > 10) {
        FilledRectangle(painter, row.Hold - 4, row.Top, row.Hold, row.Bottom, BarGreen);
    }
    // The bars are drawn after the hold mark, so the mark shows only where it lies beyond the
    // current bar.
    BarPart(painter, levelLayers_.Bars, n, width, row.Top, row.Bottom);
    if (row.ClipCounter > 0) {
        // A clip counter of 30 gives full red (255), and smaller counters give darker reds, down
        // to 197 at 1.
        const QColor clipRed((2 * row.ClipCounter + 195) & 0xFF, 0, 0);
        FilledRectangle(painter, width - 5, row.Top, width, row.Bottom, clipRed);
    }
}

// The meters carry no text: their painters take no font, whose making from
// its family name would cost more than the drawing.
void Graph::DrawLevelMeter() {
    // Nothing is drawn while the input is closed or before the layout has made the bitmap.
    if (!state_.Recorder.InputOpen() || LevelBitmap.isNull()) {
        return;
    }
    RefreshLayers(levelLayers_, LevelBitmap, &Graph::DrawLevelGrid, BarGreen, BarDarkGreen);
    QPainter painter(&LevelBitmap);
    PreparePixelPainter(painter);
    painter.drawImage(0, 0, levelLayers_.Background);
    DrawLevelRow(painter,
                 {1, 7, state_.PeakLeft, state_.MeanLeft, LevelHoldLeft, state_.ClipHoldLeft});
    DrawLevelRow(painter,
                 {9, 15, state_.PeakRight, state_.MeanRight, LevelHoldRight, state_.ClipHoldRight});
    painter.end();
    ShowMeter(LevelBitmap, LevelMeter);

    // The hold marks decay only while they are above 10, and always in steps of 10.
    for (int* hold : {&LevelHoldLeft, &LevelHoldRight}) {
        if (*hold > 10) {
            *hold -= 10;
        }
    }
}

void Graph::DrawLevelGrid(QPainter& painter) const {
    const int span = LevelMeter.Right - LevelMeter.Left;
    // Short ticks every percent lie in both channel rows, longer lines every ten percent cross
    // both rows, and row 8 divides the left bar from the right.
    for (int i = 1; i <= 99; ++i) {
        const int x = i * span / 100;
        Line(painter, x, 2, x, 7, GridColor);
        Line(painter, x, 9, x, 14, GridColor);
    }
    for (int i = 0; i <= 10; ++i) {
        const int x = i * span / 10;
        Line(painter, x, 1, x, 14, GridColor);
    }
    Line(painter, 0, 8, span, 8, GridColor);
}

void Graph::DrawDcGrid(QPainter& painter) const {
    const int span = DcMeter.Right - DcMeter.Left;
    Line(painter, 0, 8, span, 8, GridColor);
    // Short ticks mark every tenth of the DC span, and taller ones mark every fifth, matching the
    // labels 0..10 in steps of 2.
    for (int i = 1; i <= 9; ++i) {
        const int x = i * span / 10;
        Line(painter, x, 2, x, 7, GridColor);
        Line(painter, x, 9, x, 14, GridColor);
    }
    for (int i = 0; i <= 5; ++i) {
        const int x = i * span / 5;
        Line(painter, x, 1, x, 7, GridColor);
        Line(painter, x, 9, x, 14, GridColor);
    }
}

void Graph::RefreshLayers(MeterLayers& layers, const QImage& bitmap,
                          void (Graph::*drawGrid)(QPainter&) const, const QColor& barLight,
                          const QColor& barDark) {
    const QColor shade = SchemeMinus(50);
    const bool fits = layers.Background.size() == bitmap.size() &&
                      layers.Background.devicePixelRatio() == bitmap.devicePixelRatio();
    // The background is rebuilt only when the size, pixel ratio, shade or grid colour has changed.
    // The bar colours are fixed for each meter, so they are not compared.
    if (fits && layers.Shade == shade && layers.Grid == GridColor) {
        return;
    }
    const QSize size = LogicalSize(bitmap);
    const qreal ratio = bitmap.devicePixelRatio();
    layers.Shade = shade;
    layers.Grid = GridColor;
    layers.Background = ScaledPicture(size.width(), size.height(), ratio);
    {
        QPainter painter(&layers.Background);
        PreparePixelPainter(painter);
        FilledRectangle(painter, 0, 0, size.width(), size.height(), shade);
        (this->*drawGrid)(painter);
    }
    // The bar picture depends only on the size, not on the shade. Its shade-filled parts are never
    // shown, because BarPart clips to the striped columns and rows.
    if (!fits) {
        layers.Bars = ScaledPicture(size.width(), size.height(), ratio);
        layers.Bars.fill(shade);
        QPainter painter(&layers.Bars);
        PreparePixelPainter(painter);
        for (const auto& [top, bottom] : {std::pair{1, 7}, std::pair{9, 15}}) {
            AlternatingColumns(painter, size.width(), size.width(), top, bottom, barLight, barDark);
        }
    }
}

void Graph::DrawDcMeter(bool dcReduceChecked) {
    if (DcBitmap.isNull()) {
        return;
    }
    RefreshLayers(dcLayers_, DcBitmap, &Graph::DrawDcGrid, DcBarLight, DcBarDark);
    QPainter painter(&DcBitmap);
    PreparePixelPainter(painter);
    painter.drawImage(0, 0, dcLayers_.Background);
    const int width = LogicalSize(DcBitmap).width();
    // With DC reduction on, the meter shows the running DC averages instead of the raw means.
    const double left = dcReduceChecked ? state_.DcAverageLeft : state_.MeanLeft;
    const double right = dcReduceChecked ? state_.DcAverageRight : state_.MeanRight;
    const auto barLength = [&](double value) {
        // Negative offsets draw the same bar as positive ones. A mean of 1638 gives about 47
        // pixels, half the meter, or 5 %; values beyond one tenth of full scale are capped at the
        // meter's width.
        return std::min(std::abs(RoundEven(DcScale * value)), width);
    };
    BarPart(painter, dcLayers_.Bars, barLength(left), width, 1, 7);
    BarPart(painter, dcLayers_.Bars, barLength(right), width, 9, 15);
    painter.end();

    ShowMeter(DcBitmap, DcMeter);
}

// Only the meter's own area is repainted: a repaint of the whole canvas
// would repaint every control over it, the chart included, at every tick.
void Graph::ShowMeter(const QImage& bitmap, const Edges& place) {
    // The change is reported even when there is no canvas to copy into.
    if (!surface_.Canvas.isNull()) {
        QPainter canvas(&surface_.Canvas);
        canvas.drawImage(place.Left, place.Top, bitmap);
    }
    surfaceChanged_({QRect(QPoint(place.Left, place.Top), LogicalSize(bitmap)), false});
}

void Graph::ClearLevelMeter() {
    // Clearing fills the whole bitmap with the meter shade, grid included. The next DrawLevelMeter
    // call brings the grid back from its cached background.
    LevelBitmap.fill(SchemeMinus(50));
    ShowMeter(LevelBitmap, LevelMeter);
}

void Graph::ClearDcMeter() {
    DcBitmap.fill(SchemeMinus(50));
    ShowMeter(DcBitmap, DcMeter);
}

void Graph::PushHistory() {
    // Entries move one place toward the end, and the oldest one falls off. Index 1 is always the
    // newest; index 0 is never used. The bound keeps the shift inside the arrays even when the
    // chart is wider than the history.
    const int oldest = std::min(ChartPointCount, HistorySize - 1);
    for (int i = oldest; i >= 2; --i) {
        LevelHistoryLeft[i] = LevelHistoryLeft[i - 1];
        LevelHistoryRight[i] = LevelHistoryRight[i - 1];
        ClipHistoryLeft[i] = ClipHistoryLeft[i - 1];
        ClipHistoryRight[i] = ClipHistoryRight[i - 1];
    }
    // Values are stored in chart pixels: a peak 32767 above the mean reaches the chart's full
    // height.
    LevelHistoryLeft[1] = RoundEven((state_.PeakLeft - state_.MeanLeft) * ChartScale);
    LevelHistoryRight[1] = RoundEven((state_.PeakRight - state_.MeanRight) * ChartScale);
    ClipHistoryLeft[1] = state_.ClipHoldLeft;
    ClipHistoryRight[1] = state_.ClipHoldRight;
}

void Graph::RefreshChart() {
    const int count = std::min(ChartPointCount, HistorySize - 1);
    // Only the entries the chart can show are copied, newest first, so the newest value is plotted
    // at x = 1.
    Chart.Left.assign(LevelHistoryLeft.begin() + 1, LevelHistoryLeft.begin() + 1 + count);
    Chart.Right.assign(LevelHistoryRight.begin() + 1, LevelHistoryRight.begin() + 1 + count);
    Chart.ClipMarks.clear();
    for (int i = 1; i <= count; ++i) {
        // 30 is the clip counter of the buffer in which the clip happened.
        if (ClipHistoryLeft[i] == 30) {
            // Marks are stored as chart x values, which DrawChart converts into picture columns.
            Chart.ClipMarks.push_back(i + 1);
        }
    }
    DrawChart();
    // An empty rectangle with the chart flag set reports only that the chart picture changed.
    surfaceChanged_({QRect(), false, true});
}

void Graph::ClearChartLines() {
    Chart.Left.clear();
    Chart.Right.clear();
    DrawChart();
    surfaceChanged_({QRect(), false, true});
}

// ClearChartLines keeps the clip marks; this method drops them as well.
void Graph::ClearChart() {
    Chart.ClipMarks.clear();
    ClearChartLines();
}

void Graph::DrawChart() {
    QImage& picture = surface_.Chart;
    if (picture.isNull()) {
        return;
    }
    QPainter painter(&picture);
    PreparePixelPainter(painter);
    const QSize size = LogicalSize(picture);
    painter.fillRect(QRect(QPoint(0, 0), size), ChartColor);
    DrawChartLine(painter, Chart.Left, Series1Color);
    DrawChartLine(painter, Chart.Right, Series2Color);
    // The mark picture is built once and shared by every Graph.
    static const QImage mark = ClipMarkPicture();
    for (int x : Chart.ClipMarks) {
        // Truncating the pixel-centre position gives the column the mark is centred on.
        const int column = static_cast<int>(ChartPosition(x, 0, size).x());
        painter.drawImage(column - ClipMarkSize / 2, 0, mark);
    }
}

void Graph::DrawChartLine(QPainter& painter, const std::vector<int>& values, const QColor& color) {
    const QSize size = LogicalSize(surface_.Chart);
    // The point buffer is a member so that repeated draws reuse its storage. Entry i of `values`
    // is plotted at x = i + 1.
    linePoints_.resize(static_cast<qsizetype>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        linePoints_[static_cast<qsizetype>(i)] =
            ChartPosition(static_cast<double>(i + 1), values[i], size);
    }
    painter.setPen(QPen(color, 1));
    painter.drawPolyline(linePoints_);
}

// All four histories are zeroed, index 0 included.
void Graph::ClearHistory() {
    for (History* history :
         {&LevelHistoryLeft, &LevelHistoryRight, &ClipHistoryLeft, &ClipHistoryRight}) {
        history->fill(0);
    }
}

void Graph::DrawTimeBarBackground() {
    QImage& bar = surface_.TimeBar;
    if (bar.isNull()) {
        return;
    }
    const int divisions = TimeScaleFor(state_.TimeScaleMinutes).Divisions;
    const QSize size = LogicalSize(bar);
    const int w = size.width();
    const int h = size.height();
    const double span = TimeBar.Right - TimeBar.Left;
    QPainter painter(&bar);
    PreparePainter(painter);
    // The background erases any drawn mark, so the column record is reset below to make the next
    // mark draw again.
    FilledRectangle(painter, 0, 0, w, h, state_.LoopWrapped ? LoopWrappedGreen : SchemeMinus(50));
    shownMarkColumn_ = -1;
    for (int i = 1; i <= 60; ++i) {
        // Sixty minor lines divide the bar; a span of 600 puts one every 10 pixels. Full-height
        // lines mark each labelled division.
        const int x = RoundEven(i * span / 60);
        Line(painter, x, 4, x, h - 4, GridColor);
    }
    for (int j = 0; j <= divisions; ++j) {
        const int x = RoundEven(j * span / divisions);
        Line(painter, x, 1, x, h - 1, GridColor);
    }
    painter.end();
    surfaceChanged_({QRect(), true});
}

void Graph::DrawTimeMark() {
    QImage& bar = surface_.TimeBar;
    if (bar.isNull()) {
        return;
    }
    // Dividing by 10 turns Blocks into seconds at ten Blocks per second. On the 3-minute scale at
    // about 3.32 pixels per second, 600 Blocks give column 199.
    const int x = RoundEven(state_.BlocksShown * static_cast<double>(TimeBarPixelsPerSecond) / 10);
    // Only the current column is drawn, so a call that lands on the same column as before does
    // nothing.
    if (x == shownMarkColumn_) {
        return;
    }
    QPainter painter(&bar);
    TimeMarkLine(painter, x, LogicalSize(bar).height());
    painter.end();
    shownMarkColumn_ = x;
    surfaceChanged_({QRect(), true});
}

void Graph::RedrawTimeBar() {
    DrawTimeBarBackground();
    QImage& bar = surface_.TimeBar;
    if (bar.isNull() || state_.BlocksShown == 0) {
        return;
    }
    const int n = RoundEven(state_.BlocksShown * static_cast<double>(TimeBarPixelsPerSecond) / 10);
    const QSize size = LogicalSize(bar);
    // The fill stops at the bar's last column, so a recording longer than the scale fills the bar
    // without drawing outside it.
    const int last = std::min(n, size.width() - 1);
    QPainter painter(&bar);
    for (int x = 1; x <= last; ++x) {
        TimeMarkLine(painter, x, size.height());
    }
    painter.end();
    surfaceChanged_({QRect(), true});
}

} // namespace tovrik
