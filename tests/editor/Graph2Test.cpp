// Tests of the editor's drawing, read from rendered pixels.

#include "recorder/editor/Graph2.h"

#include "recorder/core/Painting.h"
#include "tests/support/ScaledPixels.h"

#include <QFont>
#include <QPainter>
#include <QtMath>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

// Colours compare as "#rrggbb" so that a failure names them.
std::string Hex(const QColor& color) {
    return color.name().toStdString();
}

std::string At(const QImage& image, int x, int y) {
    return Hex(image.pixelColor(x, y));
}

// Where two pictures of the same device size first differ, in device pixels;
// empty when they are the same.
std::string FirstDifference(const QImage& one, const QImage& other) {
    // The sizes are checked first so that the pixel scan never reads outside the smaller image.
    if (one.size() != other.size()) {
        return "sizes differ";
    }
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            // Raw pixel values are compared, alpha included, and only the first mismatch is
            // reported, in device pixels.
            if (one.pixel(x, y) != other.pixel(x, y)) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + At(one, x, y) +
                       " vs " + At(other, x, y);
            }
        }
    }
    // An empty string means identical, which is why callers compare the result with "".
    return {};
}

// Shade i is the base colour shifted by (i - 10) steps, each channel wrapped into 0..255. Shade 10
// is the base itself. With step 6 and red 120, shade 1 is 120 - 54 = 66, and with red 20 it is -34
// & 0xFF = 222.
QColor Shade(const Rgb& base, int step, int i) {
    const int shift = (i - 10) * step;
    return QColor((base.Red + shift) & 0xFF, (base.Green + shift) & 0xFF,
                  (base.Blue + shift) & 0xFF);
}

const QColor AxisDark(130, 130, 130);
const QColor AxisLight(170, 170, 170);
const QColor CursorBlue(100, 100, 255);
// The canvas is filled with this colour, so any pixel the graph does not paint shows up as it.
const QColor Marker(255, 0, 255);

// The editor on a continuous recording, in a client area of the window's
// first size, drawn on its canvas.
class Graph2Test : public testing::Test {
protected:
    static constexpr int ClientWidth = 892;
    static constexpr int ClientHeight = 550;

    // The peak tables are sized before Open so that SetCapturePeaks can index them. The canvas is
    // filled with Marker so that pixels the background or the waveform never reach are
    // recognisable.
    Graph2Test() {
        state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
        canvas.fill(Marker);
        Open(6000);
    }

    // Segments, geometry and view are all set before SizeBitmaps, because the bitmaps take their
    // sizes from the new geometry. The first Block is numbered 1, so the default ViewStart of 0
    // lies before it.
    void Open(std::uint32_t blocks, int zoomIndex = 1, std::uint32_t viewStart = 0) {
        state.LengthBlocks = blocks;
        document.Segments.BuildLevelZero(blocks, false, 0);
        view.Geometry = LayoutEditor(ClientWidth, ClientHeight, blocks);
        view.ZoomIndex = zoomIndex;
        view.ViewStart = viewStart;
        graph.SizeBitmaps();
    }

    // Both ends are inclusive, so last + 1 is the end iterator. last must be below the table's
    // size.
    void SetCapturePeaks(std::uint32_t first, std::uint32_t last, const BlockExtremes& peaks) {
        std::fill(state.BlockPeakTables.begin() + first, state.BlockPeakTables.begin() + last + 1,
                  peaks);
    }

    void Select(std::uint32_t start, std::uint32_t end) {
        state.SelStart = start;
        state.SelEnd = end;
    }

    // Reads WaveBitmap in its own coordinates. Row 0 is the top row of the waveform area, and rows
    // past H belong to the ruler.
    std::string Wave(int x, int y) const { return At(graph.WaveBitmap, x, y); }
    int H() const { return view.Geometry.H(); }
    QColor Window() const {
        return QColor(state.WindowColor.Red, state.WindowColor.Green, state.WindowColor.Blue);
    }

    // Members are constructed in declaration order. state, document, view and canvas therefore
    // exist before graph binds to them, and this order must be kept.
    SharedState state;
    EditDocument document{state};
    EditorView view;
    QImage canvas{ClientWidth, ClientHeight, QImage::Format_RGB32};
    Graph2 graph{state, document, view, canvas};
};

// --- Sizes -----------------------------------------------------------------

TEST_F(Graph2Test, SizeBitmaps_FollowsTheGeometryAndResetsTheHolds) {
    // The holds are set to non-zero values so that the reset done by SizeBitmaps can be observed.
    graph.MeterHoldLeft = 40;
    graph.MeterHoldRight = 30;
    graph.SizeBitmaps();

    const EditorGeometry& g = view.Geometry;
    // The H() + 25 rows hold the waveform in rows 0..H and the ruler below it: a 10-row band of
    // ticks, then 15 rows of labels.
    EXPECT_EQ(graph.WaveBitmap.size(), QSize(g.W(), H() + 25));
    EXPECT_EQ(graph.MeterBitmap.size(), QSize(21, g.MeterBottom - g.MeterTop));
    EXPECT_EQ(graph.ColumnSelected.size(), static_cast<std::size_t>(g.W()));
    EXPECT_EQ(graph.MeterHoldLeft, 0);
    EXPECT_EQ(graph.MeterHoldRight, 0);
}

TEST_F(Graph2Test, SizeBitmaps_KeepsColumnFlagsUntilTheWidthChanges) {
    // A column flag set by hand must survive a SizeBitmaps call that leaves the width unchanged.
    graph.ColumnSelected[7] = true;
    graph.SizeBitmaps();
    EXPECT_TRUE(graph.ColumnSelected[7]) << "a paint during a drag lays out again";

    // Widening the client by 40 changes W(), and that makes SizeBitmaps rebuild the flags as all
    // false.
    view.Geometry = LayoutEditor(ClientWidth + 40, ClientHeight, state.LengthBlocks);
    graph.SizeBitmaps();
    EXPECT_EQ(graph.ColumnSelected.size(), static_cast<std::size_t>(view.Geometry.W()));
    EXPECT_FALSE(graph.ColumnSelected[7]);
}

// --- Ruler time --------------------------------------------------------------

struct RulerTimeCase {
    // A 64-bit count leaves room for lengths of more than 99 hours.
    std::int64_t blocks;
    std::string text;
};

class RulerTime : public testing::TestWithParam<RulerTimeCase> {};

TEST_P(RulerTime, NamesTheTimeAtTheEndOfTheBlock) {
    EXPECT_EQ(FormatRulerTime(GetParam().blocks).toStdString(), GetParam().text);
}

// One Block is a tenth of a second and partial seconds are dropped. For example, 9 Blocks is 0.9 s
// and shows 00:00:00, and 605 Blocks is 60.5 s and shows 00:01:00. The last case, 123 hours,
// prints as "12".
INSTANTIATE_TEST_SUITE_P(Graph2, RulerTime,
                         testing::Values(RulerTimeCase{0, "00:00:00"}, RulerTimeCase{9, "00:00:00"},
                                         RulerTimeCase{100, "00:00:10"},
                                         RulerTimeCase{605, "00:01:00"},
                                         RulerTimeCase{35999, "00:59:59"},
                                         RulerTimeCase{36000 * 12 + 600 * 34 + 567, "12:34:56"},
                                         // Hours past 99 keep their first two digits.
                                         RulerTimeCase{36000 * 123, "12:00:00"}),
                         [](const auto& info) {
                             return std::to_string(info.param.blocks) + "Blocks";
                         });

// --- Channel lines -----------------------------------------------------------

struct ChannelCase {
    std::string name;
    std::int16_t largest;
    std::int16_t smallest;
};

class ChannelLines : public Graph2Test, public testing::WithParamInterface<ChannelCase> {};

// Rows of the line for the extremes: from the largest sample's row down to
// the smallest one's, the end row left out; one pixel when both are equal.
std::pair<int, int> ExpectedRows(int axis, float scale, int largest, int smallest) {
    // Rows grow downwards, so a positive sample lies above its axis. With extremes 400 and -400,
    // if 400 × scale rounds to r, then top is axis - r, end is axis + r, and the last row covered
    // is axis + r - 1.
    const int top = axis - static_cast<int>(RoundHalfEven(largest * static_cast<double>(scale)));
    const int end = axis - static_cast<int>(RoundHalfEven(smallest * static_cast<double>(scale)));
    // Equal extremes collapse the line to the single row top rather than an empty range.
    return {top, top == end ? top : end - 1};
}

TEST_P(ChannelLines, CoverTheRowsFromLargestToSmallestSample) {
    const ChannelCase& c = GetParam();
    // Blocks 1..10 carry the peaks. At zoom index 1 with ViewStart 0, column 5 draws Block 5.
    SetCapturePeaks(1, 10, {c.largest, c.smallest, c.largest, c.smallest});
    graph.DrawWaveform();

    const EditorGeometry& g = view.Geometry;
    const int column = 5;
    for (const int axis : {g.LeftAxis, g.RightAxis}) {
        const auto [top, bottom] = ExpectedRows(axis, g.AmplitudeScale, c.largest, c.smallest);
        SCOPED_TRACE("axis row " + std::to_string(axis));
        for (int y = top; y <= bottom; ++y) {
            // The axis row keeps its dot colour even where the line crosses it, so it is checked
            // separately below.
            if (y != axis) {
                EXPECT_EQ(Wave(column, y), Hex(graph.WaveColor)) << "row " << y;
            }
        }
        EXPECT_EQ(Wave(column, axis), Hex(AxisDark));
        // The rows just outside the range must not carry the wave colour, so the line is neither
        // longer nor shorter than expected.
        EXPECT_NE(Wave(column, top - 1), Hex(graph.WaveColor));
        EXPECT_NE(Wave(column, bottom + 1), Hex(graph.WaveColor));
    }
}

// Silence puts top and end on the axis itself, where the dot covers the one pixel. The
// all-positive case keeps the whole line above the axis.
INSTANTIATE_TEST_SUITE_P(
    Graph2, ChannelLines,
    testing::Values(ChannelCase{"DigitalSilence_OnePixelUnderTheAxisDot", 0, 0},
                    ChannelCase{"QuietSymmetric_EndRowBelowTheAxisLeftOut", 400, -400},
                    ChannelCase{"FullScale", 32767, -32768},
                    ChannelCase{"AllPositive", 20000, 3000}),
    [](const auto& info) { return info.param.name; });

TEST_F(Graph2Test, AxisDots_MarkZeroLinesAndTheChannelDivider) {
    graph.DrawWaveform();

    const EditorGeometry& g = view.Geometry;
    EXPECT_EQ(Wave(3, g.LeftAxis), Hex(AxisDark));
    EXPECT_EQ(Wave(3, g.RightAxis), Hex(AxisDark));
    // The channel divider is dark-light-dark around MidLine, with the light pixel on MidLine
    // itself.
    EXPECT_EQ(Wave(3, g.MidLine - 1), Hex(AxisDark));
    EXPECT_EQ(Wave(3, g.MidLine), Hex(AxisLight));
    EXPECT_EQ(Wave(3, g.MidLine + 1), Hex(AxisDark));
    // Column 0 is left in the window colour even on the divider row.
    EXPECT_EQ(Wave(0, g.MidLine), Hex(Window())) << "column 0 carries no waveform";
}

// --- Selection -------------------------------------------------------------

struct SelectionCase {
    std::string name;
    std::uint32_t selStart;
    std::uint32_t selEnd;
    int column;
    bool selected;
};

class SelectedColumns : public Graph2Test, public testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectedColumns, SelectedColumnCoversRowsZeroToH) {
    const SelectionCase& c = GetParam();
    // The peaks of ±400 make the row just above the left axis a wave pixel, so both the selected
    // and the plain wave colours can be read there.
    SetCapturePeaks(1, 100, {400, -400, 400, -400});
    Select(c.selStart, c.selEnd);
    graph.DrawWaveform();

    const int x = c.column;
    const int leftAxis = view.Geometry.LeftAxis;
    if (c.selected) {
        // A selected column takes the selected background on rows 0 and H as well. An unselected
        // column shows the window colour on those two rows, and its wave background covers only
        // rows 1..H-1.
        for (const int y : {0, 1, H() - 1, H()}) {
            EXPECT_EQ(Wave(x, y), Hex(graph.SelectedBackColor)) << "row " << y;
        }
        EXPECT_EQ(Wave(x, leftAxis - 1), Hex(graph.SelectedWaveColor));
    } else {
        EXPECT_EQ(Wave(x, 0), Hex(Window()));
        EXPECT_EQ(Wave(x, 1), Hex(graph.WaveBackColor));
        EXPECT_EQ(Wave(x, H() - 1), Hex(graph.WaveBackColor));
        EXPECT_EQ(Wave(x, H()), Hex(Window()));
        EXPECT_EQ(Wave(x, leftAxis - 1), Hex(graph.WaveColor));
    }
}

// Both selection ends are inclusive, so columns 10 and 20 are selected while 9 and 21 are not. A
// selection whose start equals its end selects no column in a full redraw.
INSTANTIATE_TEST_SUITE_P(Graph2, SelectedColumns,
                         testing::Values(SelectionCase{"Inside", 10, 20, 15, true},
                                         SelectionCase{"FirstBlock", 10, 20, 10, true},
                                         SelectionCase{"LastBlock", 10, 20, 20, true},
                                         SelectionCase{"Before", 10, 20, 9, false},
                                         SelectionCase{"After", 10, 20, 21, false},
                                         SelectionCase{"PointOnly", 15, 15, 15, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Graph2Test, ColumnsPastTheDocumentEnd_KeepTheWindowColour) {
    // With 100 Blocks at zoom index 1, column 100 shows the last Block. Column 101 and every
    // column after it lie past the document's end.
    Open(100);
    graph.DrawWaveform();

    EXPECT_EQ(Wave(100, 1), Hex(graph.WaveBackColor));
    for (const int y : {0, 1, view.Geometry.LeftAxis, view.Geometry.MidLine, H() - 1, H()}) {
        EXPECT_EQ(Wave(101, y), Hex(Window())) << "row " << y;
        EXPECT_EQ(Wave(graph.WaveBitmap.width() - 1, y), Hex(Window())) << "row " << y;
    }
}

// --- Insertion point -----------------------------------------------------------

struct CursorCase {
    std::string name;
    std::uint32_t cursorBlock;
    int zoomIndex;
    std::uint32_t viewStart;
    int column; // -1: no line in the bitmap
};

class CursorLine : public Graph2Test, public testing::WithParamInterface<CursorCase> {};

TEST_P(CursorLine, IsDottedOverRowsOneToH) {
    const CursorCase& c = GetParam();
    Open(6000, c.zoomIndex, c.viewStart);
    state.CursorBlock = c.cursorBlock;
    graph.DrawWaveform();

    // Every pixel is scanned so that the test proves the line occupies exactly one column and no
    // other blue appears.
    std::set<int> blueColumns;
    const QImage& image = graph.WaveBitmap;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == CursorBlue) {
                blueColumns.insert(x);
            }
        }
    }
    if (c.column < 0) {
        EXPECT_TRUE(blueColumns.empty());
        return;
    }
    EXPECT_EQ(blueColumns, std::set<int>{c.column});
    for (int y = 1; y <= H(); ++y) {
        // The line alternates blue on odd rows and white on even rows, from row 1 through row H.
        EXPECT_EQ(Wave(c.column, y), (y % 2 == 1) ? Hex(CursorBlue) : Hex(Qt::white)) << y;
    }
    // Rows 0 and H + 1 stay outside the dotted line.
    EXPECT_NE(Wave(c.column, 0), Hex(Qt::white));
    EXPECT_NE(Wave(c.column, H() + 1), Hex(Qt::white));
}

// At zoom index 4, Block 204 falls at column 25.5, which rounds to the even 26. With ViewStart
// 300, Block 300 maps to column 0. Block 50 lies before a view starting at 100, and Block 5000
// lies beyond the last column at zoom index 1, so neither draws a line.
INSTANTIATE_TEST_SUITE_P(Graph2, CursorLine,
                         testing::Values(CursorCase{"AtZoomOne", 50, 1, 0, 50},
                                         CursorCase{"HalfColumnRoundsToEven", 204, 4, 0, 26},
                                         CursorCase{"ViewStartColumnZero", 300, 1, 300, 0},
                                         CursorCase{"LeftOfTheView", 50, 1, 100, -1},
                                         CursorCase{"RightOfTheView", 5000, 1, 0, -1}),
                         [](const auto& info) { return info.param.name; });

// --- Overview marks -------------------------------------------------------------

struct BandCase {
    std::string name;
    std::uint32_t selStart;
    std::uint32_t selEnd;
    int width;
};

class OverviewMarks : public Graph2Test, public testing::WithParamInterface<BandCase> {};

TEST_P(OverviewMarks, BandFollowsTheSelectionOnTheWholeDocument) {
    const BandCase& c = GetParam();
    // 360000 Blocks at zoom index 10 make the overview band and marker differ from the waveform's
    // own columns.
    Open(360000, 10);
    Select(c.selStart, c.selEnd);
    // Block 180001 is the middle of the 360000 Blocks, so the marker must centre on the middle
    // column.
    state.CursorBlock = 180001;
    graph.DrawWaveform();

    EXPECT_EQ(graph.ShapeSelected, (OverviewBand{view.OverviewX(c.selStart), c.width}));
    // The insertion-point marker's left edge sits 8 pixels left of the middle column of the wave
    // area.
    const int middle = view.Geometry.WaveLeft + (view.Geometry.W() - 1) / 2;
    EXPECT_EQ(graph.ImagePointLeft, middle - 8);
}

// An empty selection has width 0. Two Blocks are still 1 pixel wide. Blocks 1..360000 span 796
// pixels.
INSTANTIATE_TEST_SUITE_P(Graph2, OverviewMarks,
                         testing::Values(BandCase{"NoSelection", 1000, 1000, 0},
                                         BandCase{"TwoBlocksStillShow", 1000, 1001, 1},
                                         BandCase{"WholeDocument", 1, 360000, 796}),
                         [](const auto& info) { return info.param.name; });

// --- Ruler -----------------------------------------------------------------------

// The label as the ruler draws it: text colour on the window colour.
QImage LabelPicture(const QString& text, const QColor& window, const QColor& textColor) {
    // The picture is 100 × 15, the size of the area that TextPixels scans.
    QImage picture(100, 15, QImage::Format_RGB32);
    picture.fill(window);
    QPainter painter(&picture);
    // Antialiasing is turned off so that every text pixel is exactly the text colour and the drawn
    // label can be compared pixel by pixel.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(textColor);
    // The baseline is set at the ascent, so the top of the text lies at row 0.
    painter.drawText(QPoint(0, painter.fontMetrics().ascent()), text);
    return picture;
}

// Text pixels right of a label's tick, as offsets from the label's corner.
std::set<std::pair<int, int>> TextPixels(const QImage& image, int left, int top,
                                         const QColor& textColor) {
    std::set<std::pair<int, int>> pixels;
    // Scanning starts one row below top and one column right of left, so the tick's own column and
    // the row it starts on are skipped. The scan is clipped to the image.
    for (int y = top + 1; y < std::min(top + 15, image.height()); ++y) {
        for (int x = left + 1; x < std::min(left + 90, image.width()); ++x) {
            if (image.pixelColor(x, y) == textColor) {
                // Pixels are stored relative to the corner, so the ruler's label and the reference
                // picture can be compared as sets.
                pixels.insert({x - left, y - top});
            }
        }
    }
    return pixels;
}

struct LabelCase {
    std::string name;
    Rgb window;
    int zoomIndex;
    std::uint32_t viewStart;
    int column;
    std::string text;
};

class RulerLabels : public Graph2Test, public testing::WithParamInterface<LabelCase> {};

TEST_P(RulerLabels, LongTickAndTimeOfTheColumnsKeyBlock) {
    const LabelCase& c = GetParam();
    // The window colour is set before drawing, because it selects both the band colour and the
    // text colour through SchemeTextColor.
    state.WindowColor = c.window;
    Open(6000, c.zoomIndex, c.viewStart);
    graph.DrawWaveform();

    const Rgb text = SchemeTextColor(c.window);
    const QColor textColor(text.Red, text.Green, text.Blue);
    // The long tick fills rows H + 1..H + 10 in the text colour at the label's column.
    for (int y = H() + 1; y <= H() + 10; ++y) {
        EXPECT_EQ(Wave(c.column, y), Hex(textColor)) << "row " << y;
    }
    const QImage expected = LabelPicture(QString::fromStdString(c.text), Window(), textColor);
    const auto drawn = TextPixels(graph.WaveBitmap, c.column, H() + 10, textColor);
    // An empty set would match an empty reference, so the label must produce some text pixels.
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(drawn, TextPixels(expected, 0, 0, textColor));
}

// A label shows the time of its column's key Block. For example, column 100 at zoom index 1 is
// Block 100, which is 10 s. At zoom index 2 with ViewStart 1000, column 0 is Block 1000, which is
// 100 s, shown as 00:01:40.
INSTANTIATE_TEST_SUITE_P(
    Graph2, RulerLabels,
    testing::Values(LabelCase{"Start", {120, 140, 180}, 1, 0, 0, "00:00:00"},
                    LabelCase{"HundredColumnsIn", {120, 140, 180}, 1, 0, 100, "00:00:10"},
                    LabelCase{"ScrolledAndZoomed", {120, 140, 180}, 2, 1000, 0, "00:01:40"},
                    LabelCase{"BrightSchemeBlackText", {170, 170, 180}, 1, 0, 200, "00:00:20"}),
    [](const auto& info) { return info.param.name; });

// A redraw after the view or the scheme changed shows the ruler a first
// drawing of the new state shows, not the one drawn before.
struct RulerChange {
    const char* name;
    // Changes state or view between two drawings made by the same Graph2.
    void (*apply)(SharedState&, EditorView&);
};

// Gives gtest a printable form for the parameter, so that failures name the change.
void PrintTo(const RulerChange& change, std::ostream* out) {
    *out << change.name;
}

class RulerRedraw : public Graph2Test, public testing::WithParamInterface<RulerChange> {};

TEST_P(RulerRedraw, MatchesAFirstDrawingOfTheChangedState) {
    graph.DrawWaveform();
    GetParam().apply(state, view);
    // The bitmaps are sized again before the redraw, as they are for each paint.
    graph.SizeBitmaps();
    graph.DrawWaveform();

    QImage freshCanvas(canvas.size(), canvas.format());
    // A second Graph2 on its own canvas draws the changed state once and serves as the reference.
    Graph2 fresh{state, document, view, freshCanvas};
    fresh.SizeBitmaps();
    fresh.DrawWaveform();
    // Only the ruler band below row H is compared, because it is the part a stale ruler would
    // leave wrong.
    const QRect band(0, H() + 1, graph.WaveBitmap.width(), graph.WaveBitmap.height() - H() - 1);
    EXPECT_EQ(graph.WaveBitmap.copy(band), fresh.WaveBitmap.copy(band));
}

INSTANTIATE_TEST_SUITE_P(
    Graph2, RulerRedraw,
    testing::Values(RulerChange{"Scrolled",
                                [](SharedState&, EditorView& v) { v.ViewStart = 1000; }},
                    RulerChange{"Zoomed", [](SharedState&, EditorView& v) { v.ZoomIndex = 2; }},
                    RulerChange{"WindowColour",
                                [](SharedState& s, EditorView&) {
                                    s.WindowColor = {170, 170, 180};
                                }},
                    RulerChange{"BevelStep", [](SharedState& s, EditorView&) { s.BevelStep = 9; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Graph2Test, Ruler_ShortTicksEveryTenColumnsOnTheShadedBand) {
    graph.DrawWaveform();

    // Short ticks are drawn in 240, 240, 240 on rows H + 1..H + 4, in columns that are multiples
    // of 10.
    const std::string text = Hex(QColor(240, 240, 240));
    for (const int x : {10, 50, 90, 110}) {
        SCOPED_TRACE("column " + std::to_string(x));
        for (int y = H() + 1; y <= H() + 4; ++y) {
            EXPECT_EQ(Wave(x, y), text);
        }
        // Below a short tick, row H + 5 shows band shade 5.
        EXPECT_EQ(Wave(x, H() + 5), Hex(Shade(state.WindowColor, state.BevelStep, 5)));
    }
    // Column 75 has no tick, so its 10 rows show shades 1..10 from the top down, followed by the
    // window colour at H + 11.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(Wave(75, H() + i), Hex(Shade(state.WindowColor, state.BevelStep, i))) << i;
    }
    EXPECT_EQ(Wave(75, H() + 11), Hex(Window()));
}

// --- Column extremes -----------------------------------------------------------

class ColumnExtremes : public Graph2Test {
protected:
    // 2000 Blocks of the capture, then 1000 Blocks of Edit.raw.
    ColumnExtremes() {
        // Segment rows are numbered from 1. The second row starts at document Block 2001, spans
        // 1000 Blocks and reads its source from Block 1.
        state.LengthBlocks = 3000;
        Level& level = document.Segments.Current();
        level.Rows[1] = Segment{1, 2000, 1, true};
        level.Rows[2] = Segment{2001, 1000, 1, false};
        level.SegCount = 2;
        level.LevelLength = 3000;
        // 1003 entries allow Edit.raw indices up to 1002, which the last test in this group
        // depends on.
        document.EditPeakTables.assign(1003, BlockExtremes{});
        // Zoom index 10 makes ColumnPeaks cover 512 Blocks, as the comments below trace.
        view.ZoomIndex = 10;
    }

    // block must be below 1003, the size of the table.
    void SetEditPeaks(std::uint32_t block, const BlockExtremes& peaks) {
        document.EditPeakTables[block] = peaks;
    }
};

TEST_F(ColumnExtremes, AcrossASegmentBoundary_TakesTheDocumentsBlocksFromBothSources) {
    // The edit segment reads Edit.raw from Block 101 on; Blocks 1..100 there
    // (an earlier edit's audio) are not in the document.
    document.Segments.Current().Rows[2].SegSource = 101;
    // Blocks 1500..1588 lie just before the window and carry extremes that must not appear in the
    // result.
    SetCapturePeaks(1500, 1588, {32000, -32000, 32000, -32000});
    SetCapturePeaks(1589, 2000, {100, -200, 300, -400});
    // Edit.raw Blocks 100 and 201 lie just outside the source range 101..200 and must not appear
    // either. The expected result takes 1000, 3000 and -4000 from Block 101 and -2000 from Block
    // 200.
    SetEditPeaks(100, {30000, -30000, 30000, -30000});
    SetEditPeaks(101, {1000, -5, 3000, -4000});
    SetEditPeaks(200, {20, -2000, 50, -10});
    SetEditPeaks(201, {30000, -30000, 30000, -30000});

    // Z = 512: document Blocks 1589..2100, capture 1589..2000 and Edit.raw
    // 101..200.
    EXPECT_EQ(graph.ColumnPeaks(2100), (BlockExtremes{1000, -2000, 3000, -4000}));
}

TEST_F(ColumnExtremes, TakesTheZBlocksEndingAtTheKeyBlock) {
    // The window for key Block 1000 is 1000 - 512 + 1 = 489 through 1000. Blocks 488 and 1001 sit
    // just outside it, so only Block 489's extremes remain.
    SetCapturePeaks(488, 488, {30000, -30000, 30000, -30000});
    SetCapturePeaks(489, 489, {200, -300, 400, -500});
    SetCapturePeaks(1000, 1000, {20, -30, 40, -50});
    SetCapturePeaks(1001, 1001, {30000, -30000, 30000, -30000});

    EXPECT_EQ(graph.ColumnPeaks(1000), (BlockExtremes{200, -300, 400, -500}));
}

TEST_F(ColumnExtremes, FullRedrawDrawsEachColumnFromTheExtremesOfItsKeyBlock) {
    // Peaks that differ from Block to Block in both sources.
    for (std::uint32_t b = 1; b <= 2000; ++b) {
        // The values stay below 30000, so they fit in int16 and their negations do too.
        const auto v = static_cast<std::int16_t>((b * 37) % 30000);
        SetCapturePeaks(b, b,
                        {v, static_cast<std::int16_t>(-v / 2), static_cast<std::int16_t>(v / 3),
                         static_cast<std::int16_t>(-v)});
    }
    for (std::uint32_t b = 1; b <= 1000; ++b) {
        const auto v = static_cast<std::int16_t>((b * 53) % 30000);
        SetEditPeaks(b, {static_cast<std::int16_t>(v / 2), static_cast<std::int16_t>(-v), v,
                         static_cast<std::int16_t>(-v / 4)});
    }
    // Z = 4 from Block 1 on: column 500 ends at the edit's first Block.
    view.ZoomIndex = 3;
    // Column c then ends at Block 1 + 4c. Column 749 ends at 2997, which is still inside the 3000
    // Blocks.
    view.ViewStart = 1;
    // Block 0 lies before the view's start, so no cursor line is drawn in the compared columns.
    state.CursorBlock = 0;
    // Every column is selected, so the drag path draws all of them.
    Select(1, 3000);

    // The drag paints each column from ColumnPeaks of its key Block.
    graph.RedrawSelectionChange();
    // Columns 1..749 and rows 0..H are compared, because column 0 carries no waveform.
    const QRect columns(1, 0, 749, H() + 1);
    const QImage dragged = graph.WaveBitmap.copy(columns);
    graph.DrawWaveform();
    // The full redraw must match the drag pixel for pixel, and FirstDifference names the first
    // pixel where it does not.
    EXPECT_EQ(FirstDifference(graph.WaveBitmap.copy(columns), dragged), "");
}

TEST_F(ColumnExtremes, NoSegmentPastTheEnd_GivesNothing) {
    // Block 3001 is past LevelLength, so no segment covers it.
    EXPECT_EQ(graph.ColumnPeaks(3001), std::nullopt);
}

TEST_F(ColumnExtremes, BlockBeyondItsPeakTable_ReadsOnlyTheEntriesThere) {
    Level& level = document.Segments.Current();
    // Document Blocks 2001..2100 now read source Blocks 1000..1099, but the table only reaches
    // 1002. The capture's part of the window is all zero, so only entry 1002 shows in the result.
    level.Rows[2].SegSource = 1000;
    SetEditPeaks(1002, {700, -800, 900, -1000});

    // Source Blocks 588..1099 of Edit.raw, whose tables end at 1002.
    EXPECT_EQ(graph.ColumnPeaks(2100), (BlockExtremes{700, -800, 900, -1000}));
}

// --- Drag redraw -----------------------------------------------------------------

class DragRedraw : public Graph2Test {
protected:
    DragRedraw() {
        // Every Block carries the same peaks, so any column can be compared with any other.
        SetCapturePeaks(1, 6000, {400, -400, 400, -400});
        // A point selection selects no column, so the drag tests start with no column flagged.
        Select(1, 1);
        graph.DrawWaveform();
    }

    // Row 1 is marked so that a redraw of the column overwrites the mark, while an untouched
    // column keeps it.
    void Mark(int column) { graph.WaveBitmap.setPixelColor(column, 1, Marker); }
};

TEST_F(DragRedraw, SelectsOnlyColumnsThatEnterTheSelection) {
    Mark(15);
    Mark(30);
    Select(10, 20);
    graph.RedrawSelectionChange();

    // At zoom index 1, Blocks 10..20 map to columns 10..20, and each of them is flagged.
    for (int c = 10; c <= 20; ++c) {
        EXPECT_TRUE(graph.ColumnSelected[c]) << c;
    }
    EXPECT_FALSE(graph.ColumnSelected[9]);
    EXPECT_FALSE(graph.ColumnSelected[21]);
    EXPECT_EQ(Wave(15, 0), Hex(graph.SelectedBackColor));
    EXPECT_EQ(Wave(15, 1), Hex(graph.SelectedBackColor));
    EXPECT_EQ(Wave(15, H()), Hex(graph.SelectedBackColor));
    EXPECT_EQ(Wave(15, view.Geometry.LeftAxis - 1), Hex(graph.SelectedWaveColor));
    // The divider keeps its light pixel inside the selection.
    EXPECT_EQ(Wave(15, view.Geometry.MidLine), Hex(AxisLight));
    EXPECT_EQ(Wave(30, 1), Hex(Marker)) << "an unchanged column is not touched";
    // The client picture shows the drag at once, offset by the wave area's position.
    EXPECT_EQ(At(graph.ClientPicture(), view.Geometry.WaveLeft + 15, view.Geometry.WaveTop),
              Hex(graph.SelectedBackColor));
}

TEST_F(DragRedraw, SelectedColumnLooksAsAFullRedrawDrawsIt) {
    // Full-scale and all-positive extremes exercise both channels' lines in the selected colours.
    SetCapturePeaks(15, 15, {32767, -32768, 20000, 3000});
    Select(10, 20);
    graph.RedrawSelectionChange();
    const QImage dragged = graph.WaveBitmap.copy(15, 0, 1, H() + 1);
    graph.DrawWaveform();

    EXPECT_EQ(dragged, graph.WaveBitmap.copy(15, 0, 1, H() + 1));
}

TEST_F(DragRedraw, ClearsColumnsThatLeaveItOverRowsZeroToH) {
    Select(10, 20);
    graph.RedrawSelectionChange();
    // Column 11 stays selected and keeps its mark, while column 15 leaves the selection and must
    // be repainted.
    Mark(11);
    Mark(15);
    Select(10, 12);
    graph.RedrawSelectionChange();

    EXPECT_TRUE(graph.ColumnSelected[12]);
    EXPECT_FALSE(graph.ColumnSelected[13]);
    EXPECT_EQ(Wave(11, 1), Hex(Marker));
    EXPECT_EQ(Wave(15, 0), Hex(graph.WaveBackColor));
    EXPECT_EQ(Wave(15, 1), Hex(graph.WaveBackColor));
    EXPECT_EQ(Wave(15, H()), Hex(graph.WaveBackColor));
    EXPECT_EQ(Wave(15, view.Geometry.LeftAxis - 1), Hex(graph.WaveColor));
}

TEST_F(DragRedraw, ShrinkingToAPoint_KeepsThePointColumnSelected) {
    Select(10, 20);
    graph.RedrawSelectionChange();
    Select(15, 15);
    graph.RedrawSelectionChange();

    // A drag that shrinks to a point keeps that column selected, whereas a full redraw of a point
    // selection selects none.
    EXPECT_TRUE(graph.ColumnSelected[15]);
    EXPECT_FALSE(graph.ColumnSelected[14]);
    EXPECT_FALSE(graph.ColumnSelected[16]);
}

TEST_F(DragRedraw, MovesTheBandButNotTheInsertionPointMarker) {
    const int marker = graph.ImagePointLeft;
    // The cursor moves during the drag, but the marker must stay where the last full redraw put
    // it.
    state.CursorBlock = 3000;
    Select(10, 3010);
    graph.RedrawSelectionChange();

    EXPECT_EQ(graph.ShapeSelected.Left, view.OverviewX(10));
    // Blocks 10..3010 of 6000 give a band 398 pixels wide, about half of the 796 pixels taken by
    // the whole document.
    EXPECT_EQ(graph.ShapeSelected.Width, 398);
    EXPECT_EQ(graph.ImagePointLeft, marker);
}

TEST_F(DragRedraw, FullRedrawLeavesTheColumnFlags) {
    Select(10, 20);
    graph.RedrawSelectionChange();
    Select(30, 40);
    graph.DrawWaveform();

    // DrawWaveform neither sets nor clears the flags. Only ClearColumnSelected resets them.
    EXPECT_TRUE(graph.ColumnSelected[15]);
    EXPECT_FALSE(graph.ColumnSelected[35]);
    graph.ClearColumnSelected();
    EXPECT_FALSE(graph.ColumnSelected[15]);
}

// --- Canvas ---------------------------------------------------------------------

TEST_F(Graph2Test, ClientPicture_ShowsTheLastRenderingOverTheCanvas) {
    graph.DrawWaveform();
    const EditorGeometry& g = view.Geometry;
    EXPECT_EQ(At(graph.ClientPicture(), g.WaveLeft + 5, g.WaveTop + 1), Hex(graph.WaveBackColor));
    // Left of the wave area, the canvas shows through unchanged.
    EXPECT_EQ(At(graph.ClientPicture(), g.WaveLeft - 1, g.WaveTop + 1), Hex(Marker));

    // Both the bitmap and the canvas change after drawing, and ClientPicture must show the current
    // contents of both.
    graph.WaveBitmap.setPixelColor(5, 1, Marker);
    canvas.fill(Qt::darkCyan);
    const QImage client = graph.ClientPicture();
    EXPECT_EQ(At(client, g.WaveLeft + 5, g.WaveTop + 1), Hex(Marker));
    // The bitmap's last column and row H + 24, its bottom-right pixel, are still in the window
    // colour. The pixel diagonally past that corner belongs to the canvas.
    EXPECT_EQ(At(client, g.WaveLeft + g.W() - 1, g.WaveTop + H() + 24), Hex(Window()));
    EXPECT_EQ(At(client, g.WaveLeft + g.W(), g.WaveTop + H() + 25), Hex(Qt::darkCyan));
}

// The client area as a painter showed it when the waveform was drawn onto
// the canvas: the canvas with WaveBitmap over it.
QImage CanvasWithWaveform(const QImage& canvas, const Graph2& graph, const EditorGeometry& g) {
    QImage picture = canvas.copy();
    QPainter painter(&picture);
    // drawImage places the bitmap at its logical position, so a bitmap with a device pixel ratio
    // covers its own device pixels.
    painter.drawImage(g.WaveLeft, g.WaveTop, graph.WaveBitmap);
    return picture;
}

struct ClientCase {
    std::string name;
    qreal ratio;
    int clientWidth;
    int clientHeight;
    bool wholeDevicePixels; // the waveform's edges lie on whole device pixels
};

// The client picture leaves out the canvas under the waveform only where the
// waveform's edges lie on whole device pixels; either way it shows what the
// canvas with the waveform drawn over it shows, after each kind of redraw.
class ClientPictures : public Graph2Test, public testing::WithParamInterface<ClientCase> {
protected:
    ClientPictures() {
        const ClientCase& c = GetParam();
        // The two halves of the recording get different peaks, so columns and the selection edge
        // differ in the picture.
        SetCapturePeaks(1, 3000, {12000, -9000, 30000, -32768});
        SetCapturePeaks(3001, 6000, {700, 200, -100, -2500});
        view.Geometry = LayoutEditor(c.clientWidth, c.clientHeight, 6000);
        // The canvas is filled with Marker before the background is drawn, so any part left
        // unpainted would stand out.
        client.fill(Marker);
        scaled.SizeBitmaps();
        scaled.DrawEditorBackground();
    }

    bool WaveformOnWholeDevicePixels() const {
        const EditorGeometry& g = view.Geometry;
        const qreal r = GetParam().ratio;
        // A logical position is whole when its product with the ratio has no fraction. At 1.5,
        // logical 3 gives 4.5, which is not whole, while logical 4 gives 6.
        const auto whole = [r](int logical) { return qFloor(logical * r) == logical * r; };
        return whole(g.WaveLeft) && whole(g.WaveTop) && whole(g.W()) && whole(g.WaveBitmapHeight());
    }

    void ExpectCanvasWithWaveform() {
        EXPECT_EQ(FirstDifference(scaled.ClientPicture(),
                                  CanvasWithWaveform(client, scaled, view.Geometry)),
                  "");
    }

    // client is declared before scaled, so it exists when scaled binds to it.
    QImage client =
        ScaledPicture(GetParam().clientWidth, GetParam().clientHeight, GetParam().ratio);
    Graph2 scaled{state, document, view, client};
};

TEST_P(ClientPictures, ShowTheCanvasWithTheWaveformOverIt) {
    // If the layout no longer puts the edges where the case expects, the test stops instead of
    // checking the wrong branch.
    ASSERT_EQ(WaveformOnWholeDevicePixels(), GetParam().wholeDevicePixels);
    // Three kinds of redraw follow: a full redraw, a drag that widens the selection, and a full
    // redraw after zooming and scrolling.
    Select(1500, 2600);
    scaled.DrawWaveform();
    ExpectCanvasWithWaveform();

    Select(1500, 4100);
    scaled.RedrawSelectionChange();
    ExpectCanvasWithWaveform();

    view.ZoomIndex = 2;
    view.ViewStart = 1200;
    scaled.DrawWaveform();
    ExpectCanvasWithWaveform();
}

INSTANTIATE_TEST_SUITE_P(
    Graph2, ClientPictures,
    testing::Values(ClientCase{"Unscaled", 1.0, 892, 550, true},
                    ClientCase{"Twice", 2.0, 892, 550, true},
                    ClientCase{"OneAndAHalfOnWholePixels", 1.5, 893, 551, true},
                    ClientCase{"OneAndAHalfBetweenPixels", 1.5, 892, 550, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(Graph2Test, Background_FillsBelowTheToolBarsWithTheWindowColour) {
    // Rows above CoolBarHeight are left to the tool bars and keep the fill colour. From that row
    // down, the client is painted in the window colour to its bottom-right corner.
    graph.DrawEditorBackground();
    const int coolBar = EditorControlSizes{}.CoolBarHeight;
    EXPECT_EQ(At(canvas, 0, coolBar - 1), Hex(Marker));
    EXPECT_EQ(At(canvas, 0, coolBar), Hex(Window()));
    EXPECT_EQ(At(canvas, ClientWidth - 1, ClientHeight - 1), Hex(Window()));
}

struct FrameCase {
    std::string name;
    Rgb window;
    std::uint8_t step;
};

class BevelFrames : public Graph2Test, public testing::WithParamInterface<FrameCase> {};

TEST_P(BevelFrames, TenShadesDarkeningInwards) {
    state.WindowColor = GetParam().window;
    state.BevelStep = GetParam().step;
    graph.DrawEditorBackground();
    graph.DrawMeterFrame();

    const EditorGeometry& g = view.Geometry;
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE("shade " + std::to_string(i));
        // Shade 1, the darkest, lies next to the framed area, and the shades lighten outwards to
        // shade 10.
        const std::string shade = Hex(Shade(state.WindowColor, state.BevelStep, i));
        EXPECT_EQ(At(canvas, g.WaveLeft + 50, g.WaveTop - i), shade);
        // The bottom frame starts on WaveBottom itself, while the right frame starts one column
        // past WaveRight.
        EXPECT_EQ(At(canvas, g.WaveLeft + 50, g.WaveBottom + i - 1), shade);
        EXPECT_EQ(At(canvas, g.WaveLeft - i, g.WaveTop + 50), shade);
        EXPECT_EQ(At(canvas, g.WaveRight + i, g.WaveTop + 50), shade);
        EXPECT_EQ(At(canvas, g.MeterLeft + 5, g.MeterTop - i), shade);
        EXPECT_EQ(At(canvas, g.MeterLeft - i, g.MeterTop + 50), shade);
    }
}

// In the second scheme, red 20 at shade 1 falls below zero and wraps to 222, while blue 250 stays
// 250 at shade 10.
INSTANTIATE_TEST_SUITE_P(Graph2, BevelFrames,
                         testing::Values(FrameCase{"SchemeOne", {120, 140, 180}, 6},
                                         FrameCase{"ShadesWrapModulo256", {20, 140, 250}, 6}),
                         [](const auto& info) { return info.param.name; });

// --- Playback meter -----------------------------------------------------------------

class PlayMeter : public Graph2Test {
protected:
    int Hm() const { return view.Geometry.MeterHeight(); }
    std::string Meter(int x, int y) const { return At(graph.MeterBitmap, x, y); }
    QColor Background() const {
        const Rgb& w = state.WindowColor;
        // The meter's background is the window colour darkened by 50 per channel, wrapping like
        // Shade.
        return QColor((w.Red - 50) & 0xFF, (w.Green - 50) & 0xFF, (w.Blue - 50) & 0xFF);
    }
    // A peak's bar height in rows is the peak times MeterScale, rounded half to even.
    int Level(std::int16_t peak) const {
        return static_cast<int>(
            RoundHalfEven(peak * static_cast<double>(view.Geometry.MeterScale)));
    }
};

TEST_F(PlayMeter, Bars_AlternateGreensUpToTheLevelWithTheHoldMarkAbove) {
    // The left peak is 16384 and the right is 3000. The zero entries have no effect on the bars.
    graph.DrawPlayMeter({16384, 0, 3000, 0});

    const int n = Level(16384);
    // Bar row d is counted up from the bottom. Odd rows are bright green and even rows dark green.
    // The left bar spans columns 3..8, and columns 2 and 9 stay outside it.
    for (int d = 1; d <= n; ++d) {
        const std::string green = Hex(d % 2 != 0 ? QColor(0, 255, 0) : QColor(0, 170, 0));
        ASSERT_EQ(Meter(3, Hm() - d), green) << d;
        ASSERT_EQ(Meter(8, Hm() - d), green) << d;
    }
    EXPECT_NE(Meter(9, Hm() - 1), Hex(QColor(0, 255, 0)));
    EXPECT_NE(Meter(2, Hm() - 1), Hex(QColor(0, 255, 0)));
    const std::string hold = Hex(QColor(60, 235, 60));
    // The hold mark fills the 5 rows directly above the bar's top, and the row above them is
    // clear.
    for (int y = Hm() - n - 5; y < Hm() - n; ++y) {
        EXPECT_EQ(Meter(5, y), hold) << y;
    }
    EXPECT_NE(Meter(5, Hm() - n - 6), hold);
    const int right = Level(3000);
    EXPECT_EQ(Meter(11, Hm() - right), Hex(right % 2 != 0 ? QColor(0, 255, 0) : QColor(0, 170, 0)));
    // The right bar's hold mark starts in the row just above its top.
    EXPECT_EQ(Meter(16, Hm() - right - 1), hold);
    // The meter is also copied onto the canvas, where the bottom row (d = 1) is bright green.
    EXPECT_EQ(At(canvas, view.Geometry.MeterLeft + 3, view.Geometry.MeterTop + Hm() - 1),
              Hex(QColor(0, 255, 0)));
    // The hold has already fallen by two MeterFalls after the drawing, so the next tick starts
    // lower.
    EXPECT_EQ(graph.MeterHoldLeft, n - 2 * view.Geometry.MeterFall);
}

TEST_F(PlayMeter, AllNegativeBlock_DrawsNoBarAndNoHold) {
    // Only negative samples means no positive peak, so the meter has nothing to show.
    graph.DrawPlayMeter({-1200, -1200, -32768, -32768});

    for (int y = 0; y < Hm(); ++y) {
        for (const int x : {5, 14}) {
            const std::string pixel = Meter(x, y);
            EXPECT_NE(pixel, Hex(QColor(0, 255, 0)));
            EXPECT_NE(pixel, Hex(QColor(0, 170, 0)));
            EXPECT_NE(pixel, Hex(QColor(60, 235, 60)));
        }
    }
    EXPECT_EQ(graph.MeterHoldLeft, 0);
    EXPECT_EQ(graph.MeterHoldRight, 0);
}

TEST_F(PlayMeter, Scales_FineTicksInTheBarsAndCoarseTicksAcross) {
    graph.DrawPlayMeter({});

    // Fine ticks at 7 % of the height lie inside both bars but not in the gap between them. Coarse
    // ticks at 30 % span columns 1..18.
    const int fine = static_cast<int>(RoundHalfEven(7 * Hm() / 100.0));
    EXPECT_EQ(Meter(3, fine), Hex(QColor(190, 190, 190)));
    EXPECT_EQ(Meter(16, fine), Hex(QColor(190, 190, 190)));
    EXPECT_EQ(Meter(9, fine), Hex(Background()));
    EXPECT_EQ(Meter(10, fine), Hex(Background()));
    const int coarse = static_cast<int>(RoundHalfEven(3 * Hm() / 10.0));
    EXPECT_EQ(Meter(1, coarse), Hex(QColor(215, 215, 215)));
    EXPECT_EQ(Meter(18, coarse), Hex(QColor(215, 215, 215)));
    EXPECT_EQ(Meter(19, coarse), Hex(Background()));
    EXPECT_EQ(Meter(0, coarse), Hex(Background()));
}

TEST_F(PlayMeter, HoldMarkFallsTwoMeterFallsPerTickAndVanishesAtFive) {
    ASSERT_EQ(view.Geometry.MeterFall, 2);
    graph.MeterHoldLeft = 12;
    const std::string hold = Hex(QColor(60, 235, 60));
    struct Tick {
        bool drawn;
        int after;
    };
    // With MeterFall 2 each tick drops the hold by 4. Holds of 12 and 8 are drawn and fall to 8
    // and 4. A hold of 4 is not drawn and falls to 0, and 0 stays 0.
    const Tick ticks[] = {{true, 8}, {true, 4}, {false, 0}, {false, 0}};
    for (const Tick& tick : ticks) {
        const int before = graph.MeterHoldLeft;
        graph.DrawPlayMeter({});
        // The mark's lowest row is Hm() - hold - 1, the row just above a bar of that height.
        EXPECT_EQ(Meter(5, Hm() - before - 1) == hold, tick.drawn) << "hold " << before;
        EXPECT_EQ(graph.MeterHoldLeft, tick.after) << "hold " << before;
    }
}

// --- Drawing on a scaled screen ------------------------------------------------

// The same editor drawn on a second canvas at a device pixel ratio: the
// waveform, the ruler's ticks, the cursor line and the meter land on the
// device blocks of their logical pixels.
class ScaledWaveform : public Graph2Test, public testing::WithParamInterface<qreal> {
protected:
    ScaledWaveform() {
        SetCapturePeaks(1, 3000, {12000, -9000, 30000, -32768});
        SetCapturePeaks(3001, 6000, {700, 200, -100, -2500});
        Select(1500, 2600);
        state.CursorBlock = 900;
        scaledCanvas.fill(Marker);
        // Only the scaled graph needs sizing here, because the fixture's own graph was sized in
        // Open.
        scaled.SizeBitmaps();
    }

    void DrawBoth() {
        // Both graphs draw the same state, so their pictures must agree block for block.
        for (Graph2* one : {&graph, &scaled}) {
            one->DrawWaveform();
            one->DrawPlayMeter({20000, 0, 5000, 0});
        }
    }

    void ExpectSamePictures() {
        const EditorGeometry& g = view.Geometry;
        // Rows 0..H are written directly; the ruler's band and ticks above
        // its labels are painted.
        const QRect waveAndTicks(0, 0, g.W(), H() + 10);
        // BlockMismatch compares each logical pixel with its block of device pixels and returns an
        // empty string when all of them agree.
        EXPECT_EQ(BlockMismatch(graph.WaveBitmap, scaled.WaveBitmap, waveAndTicks), "");
        EXPECT_EQ(BlockMismatch(graph.MeterBitmap, scaled.MeterBitmap, graph.MeterBitmap.rect()),
                  "");
        EXPECT_EQ(BlockMismatch(graph.ClientPicture(), scaled.ClientPicture(),
                                waveAndTicks.translated(g.WaveLeft, g.WaveTop)),
                  "");
    }

    // scaledCanvas is declared before scaled, so it exists when scaled binds to it.
    QImage scaledCanvas = ScaledPicture(ClientWidth, ClientHeight, GetParam());
    Graph2 scaled{state, document, view, scaledCanvas};
};

TEST_P(ScaledWaveform, FullRedrawAndDragMapEveryLogicalPixelToItsDeviceBlock) {
    const qreal ratio = GetParam();
    EXPECT_EQ(LogicalSize(scaled.WaveBitmap), graph.WaveBitmap.size());
    // The device width rounds up, so a ratio of 1.5 on an odd logical width still covers every
    // logical pixel.
    EXPECT_EQ(scaled.WaveBitmap.width(), qCeil(graph.WaveBitmap.width() * ratio));
    DrawBoth();
    ExpectSamePictures();

    // The drag widens the selection over the boundary between the two peak levels, and both redraw
    // paths are checked.
    Select(2000, 4100);
    graph.RedrawSelectionChange();
    scaled.RedrawSelectionChange();
    ExpectSamePictures();
}

INSTANTIATE_TEST_SUITE_P(Ratios, ScaledWaveform, testing::Values(2.0, 1.5), [](const auto& info) {
    return info.param == 2.0 ? std::string("Twice") : std::string("OneAndAHalf");
});

TEST_F(Graph2Test, AtTwiceThePixelRatio_RulerLabelsAreDrawnAtTheScreensResolution) {
    QImage scaledCanvas = ScaledPicture(ClientWidth, ClientHeight, 2.0);
    Graph2 scaled{state, document, view, scaledCanvas};
    scaled.SizeBitmaps();
    scaled.DrawWaveform();
    // The first label, "00:00:00", starts at column 0 below the long tick.
    EXPECT_TRUE(HasDetailFinerThanLogicalPixels(scaled.WaveBitmap, QRect(0, H() + 10, 40, 11)));
}

} // namespace
} // namespace tovrik
