// The editor's drawing: waveform columns, ruler, overview marks and the
// playback meter, written into off-screen pictures and shown on the canvas.
#include "recorder/editor/Graph2.h"

#include "recorder/core/Painting.h"

#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tovrik {

namespace {

constexpr int BevelLines = 10;
constexpr int RulerShadeLines = 10;

constexpr QRgb AxisDotDark = qRgb(130, 130, 130);
constexpr QRgb AxisDotLight = qRgb(170, 170, 170);
constexpr QRgb CursorDot = qRgb(100, 100, 255);
constexpr QRgb CursorGap = qRgb(255, 255, 255);
constexpr QRgb MeterFineTick = qRgb(190, 190, 190);
constexpr QRgb MeterCoarseTick = qRgb(215, 215, 215);
constexpr QRgb MeterBarOdd = qRgb(0, 255, 0);
constexpr QRgb MeterBarEven = qRgb(0, 170, 0);
constexpr QRgb MeterHoldMark = qRgb(60, 235, 60);

int RoundToInt(double value) {
    return static_cast<int>(RoundHalfEven(value));
}

// Shade 10 is the window colour; each shade further in is one step darker.
QColor BevelShade(const SharedState& state, int shade) {
    return BevelShade(state, shade, BevelLines);
}

// The ten bevel lines around the area left..right, top..bottom.
void BevelFrame(QPainter& painter, const SharedState& state, int left, int top, int right,
                int bottom) {
    for (int i = 1; i <= BevelLines; ++i) {
        const QColor shade = BevelShade(state, i);
        Line(painter, left - i, top - i, right + i, top - i, shade);
        Line(painter, left - i, bottom + i - 1, right + i, bottom + i - 1, shade);
        Line(painter, left - i, top - i - 1, left - i, bottom + i - 1, shade);
        Line(painter, right + i, top - i, right + i, bottom + i, shade);
    }
}

void CopyToCanvas(QImage& canvas, int left, int top, const QImage& picture) {
    if (canvas.isNull() || picture.isNull()) {
        return;
    }
    QPainter painter(&canvas);
    painter.drawImage(left, top, picture);
}

// Whether a picture placed at `area` (logical pixels) of a canvas of the
// same ratio covers exactly the device pixels of that area.
bool OnWholeDevicePixels(const QRect& area, const QImage& picture, qreal canvasRatio) {
    const qreal ratio = picture.devicePixelRatio();
    const auto whole = [ratio](int logical) {
        const qreal device = logical * ratio;
        return device == std::floor(device);
    };
    return ratio == canvasRatio && whole(area.left()) && whole(area.top()) &&
           picture.width() == area.width() * ratio && picture.height() == area.height() * ratio;
}

// Rows first..end-1 of a vertical line.
struct RowRun {
    int first = 0;
    int end = 0;
};

// The rows of a line from (x, from) towards (x, to), the end point left out.
RowRun LineRows(int from, int to) {
    return from <= to ? RowRun{from, to} : RowRun{to + 1, from + 1};
}

int ScaledRows(int sample, float scale) {
    return RoundToInt(sample * static_cast<double>(scale));
}

// One channel's line from the largest to the smallest sample; a single
// pixel when both land on the same row.
RowRun ChannelRows(int axis, int largest, int smallest, float scale) {
    const int y1 = axis - ScaledRows(largest, scale);
    const int y2 = axis - ScaledRows(smallest, scale);
    return y1 == y2 ? RowRun{y1, y1 + 1} : LineRows(y1, y2);
}

struct AxisDot {
    int row;
    QRgb color;
};

// The dots every waveform column carries, in the order they are set.
std::array<AxisDot, 5> AxisDots(const EditorGeometry& geometry) {
    return {{{geometry.LeftAxis, AxisDotDark},
             {geometry.RightAxis, AxisDotDark},
             {geometry.MidLine, AxisDotLight},
             {geometry.MidLine - 1, AxisDotDark},
             {geometry.MidLine + 1, AxisDotDark}}};
}

// What a column is drawn with: its background over rows 1..H-1, the colour
// of rows 0 and H, and the pen of its channel lines.
struct ColumnLook {
    QRgb back;
    QRgb edges;
    QRgb wave;
};

// Where the logical pixels of a picture lie among its device pixels: logical
// pixel x covers device pixels Start(x)..Start(x + 1) - 1, as a painter on
// the picture fills it. At 100 % both are the same.
class DeviceGrid {
public:
    explicit DeviceGrid(qreal ratio) : ratio_(ratio) {}

    bool Identity() const { return ratio_ == 1.0; }
    int Start(int logical) const { return Identity() ? logical : qRound(logical * ratio_); }

private:
    qreal ratio_;
};

// Direct access to the pixels of an RGB32 picture in logical coordinates,
// for single columns of the waveform: each logical pixel is written as its
// block of device pixels. Everything is clipped to the picture.
class PixelColumns {
public:
    explicit PixelColumns(QImage& image)
        : bits_(reinterpret_cast<QRgb*>(image.bits())), stride_(image.bytesPerLine() / 4),
          width_(image.width()), height_(image.height()), grid_(image.devicePixelRatio()) {}

    void Set(int x, int y, QRgb color) { FillRows(x, x + 1, y, y + 1, color); }

    // Columns left..right-1 of rows top..bottom-1.
    void FillRows(int left, int right, int top, int bottom, QRgb color) {
        FillDevice(grid_.Start(left), grid_.Start(right), grid_.Start(top), grid_.Start(bottom),
                   color);
    }

    void VerticalRun(int x, RowRun rows, QRgb color) {
        if (!grid_.Identity()) {
            FillRows(x, x + 1, rows.first, rows.end, color);
            return;
        }
        if (x < 0 || x >= width_) {
            return;
        }
        const int first = std::max(rows.first, 0);
        const int end = std::min(rows.end, height_);
        QRgb* pixel = bits_ + static_cast<std::ptrdiff_t>(first) * stride_ + x;
        for (int y = first; y < end; ++y, pixel += stride_) {
            *pixel = color;
        }
    }

    // Line from (x, from) towards (x, to), dotted from its start point:
    // pixels at even distance in one colour, the gaps in the other.
    void DottedVerticalLine(int x, int from, int to, QRgb dot, QRgb gap) {
        const int step = from <= to ? 1 : -1;
        for (int y = from; y != to; y += step) {
            Set(x, y, ((y - from) % 2 == 0) ? dot : gap);
        }
    }

private:
    void FillDevice(int left, int right, int top, int bottom, QRgb color) {
        left = std::max(left, 0);
        right = std::min(right, width_);
        top = std::max(top, 0);
        bottom = std::min(bottom, height_);
        for (int y = top; y < bottom && left < right; ++y) {
            QRgb* row = bits_ + static_cast<std::ptrdiff_t>(y) * stride_;
            std::fill(row + left, row + right, color);
        }
    }

    QRgb* bits_;
    std::ptrdiff_t stride_;
    int width_;
    int height_;
    DeviceGrid grid_;
};

struct ColoredRun {
    RowRun rows;
    QRgb color;
};

// Paints runs of one column, each over the ones before it, writing every
// pixel once: the column is cut at the ends of the runs and each piece takes
// the colour of the last run that covers it. A full redraw paints every
// column, and painting pixels twice would cost more than reading the peak
// tables.
template <std::size_t Count>
void PaintRuns(PixelColumns& pixels, int x, const std::array<ColoredRun, Count>& runs) {
    std::array<int, 2 * Count> cuts{};
    for (std::size_t i = 0; i < Count; ++i) {
        cuts[2 * i] = runs[i].rows.first;
        cuts[2 * i + 1] = runs[i].rows.end;
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const RowRun piece{cuts[i], cuts[i + 1]};
        if (piece.first == piece.end) {
            continue;
        }
        for (std::size_t r = Count; r-- > 0;) {
            if (runs[r].rows.first <= piece.first && piece.first < runs[r].rows.end) {
                pixels.VerticalRun(x, piece, runs[r].color);
                break;
            }
        }
    }
}

// The runs of one waveform column, each over the ones before it: the edges,
// the background and both channel lines.
std::array<ColoredRun, 4> ColumnRuns(const EditorGeometry& geometry, const ColumnLook& look,
                                     const BlockExtremes& peaks) {
    const int h = geometry.H();
    const float scale = geometry.AmplitudeScale;
    return {{
        {RowRun{0, h + 1}, look.edges},
        {RowRun{1, h}, look.back},
        {ChannelRows(geometry.LeftAxis, peaks.MaxLeft, peaks.MinLeft, scale), look.wave},
        {ChannelRows(geometry.RightAxis, peaks.MaxRight, peaks.MinRight, scale), look.wave},
    }};
}

// One waveform column: background, both channel lines and the axis dots.
void PaintColumn(PixelColumns& pixels, const EditorGeometry& geometry, int column,
                 const ColumnLook& look, const BlockExtremes& peaks) {
    const std::array<ColoredRun, 4> runs = ColumnRuns(geometry, look, peaks);
    PaintRuns(pixels, column, runs);
    for (const AxisDot& dot : AxisDots(geometry)) {
        pixels.Set(column, dot.row, dot.color);
    }
}

// A column of a full redraw: its two channel lines and its look.
struct ColumnLines {
    RowRun left;
    RowRun right;
    ColumnLook look;
};

// The colour of row y (0..H) of a column: a channel line over the
// background, the background over rows 1..H-1 and the edge colour on rows 0
// and H, as PaintRuns paints the runs of ColumnRuns.
QRgb ColumnColorAt(int y, int h, const ColumnLines& column) {
    const auto covers = [y](RowRun rows) { return rows.first <= y && y < rows.end; };
    if (covers(column.right) || covers(column.left)) {
        return column.look.wave;
    }
    return (y >= 1 && y < h) ? column.look.back : column.look.edges;
}

// Where a column's colour may change as rows go down: where one of its
// channel lines starts or ends. Each change sets the colour the column has
// from that row.
struct ColorChange {
    int column;
    QRgb color;
};

// The colours of rows 0..rows-1 of columns 1..columns.size()-1, brought from
// one row to the next. Rows 0, 1 and H change every column (edges,
// background, edges) and are computed whole; on the other rows only the
// columns where a channel line starts or ends change. Those changes are
// grouped by row: changes[firstOfRow[y] .. firstOfRow[y + 1] - 1] happen at
// row y (a counting sort by row, so no column is sorted on its own).
class ChangesByRow {
public:
    ChangesByRow(const std::vector<ColumnLines>& columns, int rows, int h)
        : columns_(columns), h_(h), firstOfRow_(static_cast<std::size_t>(rows) + 1, 0) {
        const auto forEachChange = [&](auto&& use) {
            for (std::size_t c = 1; c < columns.size(); ++c) {
                const ColumnLines& column = columns[c];
                for (const int y :
                     {column.left.first, column.left.end, column.right.first, column.right.end}) {
                    if (y > 1 && y < rows && y != h) {
                        use(y, static_cast<int>(c));
                    }
                }
            }
        };
        forEachChange([&](int y, int) { ++firstOfRow_[static_cast<std::size_t>(y) + 1]; });
        for (std::size_t y = 1; y < firstOfRow_.size(); ++y) {
            firstOfRow_[y] += firstOfRow_[y - 1];
        }
        changes_.resize(static_cast<std::size_t>(firstOfRow_.back()));
        std::vector<int> next(firstOfRow_.begin(), firstOfRow_.end() - 1);
        forEachChange([&](int y, int c) {
            changes_[static_cast<std::size_t>(next[static_cast<std::size_t>(y)]++)] =
                ColorChange{c, ColumnColorAt(y, h, columns[static_cast<std::size_t>(c)])};
        });
    }

    // Brings a row of colours from row y - 1 to row y.
    void Apply(int y, std::vector<QRgb>& line) const {
        if (y == 0 || y == 1 || y == h_) {
            for (std::size_t c = 1; c < columns_.size(); ++c) {
                line[c] = ColumnColorAt(y, h_, columns_[c]);
            }
            return;
        }
        const std::size_t end =
            static_cast<std::size_t>(firstOfRow_[static_cast<std::size_t>(y) + 1]);
        for (std::size_t i = static_cast<std::size_t>(firstOfRow_[static_cast<std::size_t>(y)]);
             i < end; ++i) {
            line[static_cast<std::size_t>(changes_[i].column)] = changes_[i].color;
        }
    }

private:
    const std::vector<ColumnLines>& columns_;
    int h_;
    std::vector<int> firstOfRow_;
    std::vector<ColorChange> changes_;
};

// Writes one logical row of colours into the device rows of a picture's
// logical row y, each column widened to its device columns.
class RowWriter {
public:
    explicit RowWriter(QImage& image)
        : image_(image), grid_(image.devicePixelRatio()), width_(LogicalSize(image).width()) {}

    void Write(int y, const std::vector<QRgb>& line) {
        const int width = std::min(static_cast<int>(line.size()), width_);
        const QRgb* source = line.data();
        if (!grid_.Identity()) {
            deviceLine_.resize(static_cast<std::size_t>(grid_.Start(width)));
            for (int x = 0; x < width; ++x) {
                std::fill(deviceLine_.begin() + grid_.Start(x),
                          deviceLine_.begin() + grid_.Start(x + 1),
                          line[static_cast<std::size_t>(x)]);
            }
            source = deviceLine_.data();
        }
        const std::size_t bytes = static_cast<std::size_t>(grid_.Start(width)) * sizeof(QRgb);
        const int end = std::min(grid_.Start(y + 1), image_.height());
        for (int deviceY = grid_.Start(y); deviceY < end; ++deviceY) {
            std::memcpy(image_.scanLine(deviceY), source, bytes);
        }
    }

private:
    QImage& image_;
    DeviceGrid grid_;
    int width_;
    std::vector<QRgb> deviceLine_;
};

// Extremes of the table entries first..last; entries past the end of the
// tables are not read, and a range without entries reads as silence.
BlockExtremes RangeExtremes(const PeakTables& tables, std::uint32_t first, std::uint32_t last) {
    const std::size_t entries = tables.size();
    if (entries == 0) {
        return {};
    }
    const std::size_t end = std::min<std::size_t>(last, entries - 1) + 1;
    if (first >= end) {
        return {};
    }
    return ExtremesOfEntries(tables.data() + first, end - first);
}

bool InSelection(std::uint32_t block, const SharedState& state) {
    return state.SelStart <= block && block <= state.SelEnd && state.SelStart != state.SelEnd;
}

// The selection band on the overview; a real selection shows at least one
// pixel wide however long the document.
OverviewBand SelectionBand(const SharedState& state, const EditorView& view) {
    const double span = static_cast<double>(state.SelEnd) - static_cast<double>(state.SelStart);
    int width = RoundToInt(span * view.Geometry.OverviewScale);
    if (state.SelStart < state.SelEnd && width == 0) {
        width = 1;
    }
    return {view.OverviewX(state.SelStart), width};
}

} // namespace

Graph2::Graph2(SharedState& state, const EditDocument& document, const EditorView& view,
               QImage& canvas)
    : state_(state), document_(document), view_(view), canvas_(canvas) {}

void Graph2::SizeBitmaps() {
    const EditorGeometry& geometry = view_.Geometry;
    const QColor window = ToQColor(state_.WindowColor);
    const qreal ratio = canvas_.devicePixelRatio();
    ResizePicture(WaveBitmap, geometry.W(), geometry.WaveBitmapHeight(), ratio, window);
    ResizePicture(MeterBitmap, geometry.MeterRight - geometry.MeterLeft + 1, geometry.MeterHeight(),
                  ratio, window);
    const std::size_t columns = static_cast<std::size_t>(std::max(geometry.W(), 0));
    if (ColumnSelected.size() != columns) {
        ColumnSelected.assign(columns, false);
    }
    MeterHoldLeft = 0;
    MeterHoldRight = 0;
}

void Graph2::DrawEditorBackground() {
    if (canvas_.isNull()) {
        return;
    }
    const EditorGeometry& geometry = view_.Geometry;
    QPainter painter(&canvas_);
    PreparePixelPainter(painter);
    FilledRectangle(painter, 0, EditorControlSizes{}.CoolBarHeight, geometry.ClientWidth,
                    geometry.ClientHeight, ToQColor(state_.WindowColor));
    BevelFrame(painter, state_, geometry.WaveLeft, geometry.WaveTop, geometry.WaveRight,
               geometry.WaveBottom);
}

void Graph2::DrawMeterFrame() {
    if (canvas_.isNull()) {
        return;
    }
    const EditorGeometry& geometry = view_.Geometry;
    QPainter painter(&canvas_);
    PreparePixelPainter(painter);
    BevelFrame(painter, state_, geometry.MeterLeft, geometry.MeterTop, geometry.MeterRight,
               geometry.MeterBottom);
}

std::optional<BlockExtremes> Graph2::ColumnPeaks(std::uint32_t m) const {
    if (!document_.Segments.Locate(m)) {
        return std::nullopt;
    }
    std::optional<LocatedRun> run;
    return DocumentPeaks(m, run);
}

BlockExtremes Graph2::DocumentPeaks(std::uint32_t m, std::optional<LocatedRun>& run) const {
    const std::uint32_t z = view_.Z();
    std::uint32_t block = m >= z ? m - z + 1 : 1;
    BlockExtremes result{INT16_MIN, INT16_MAX, INT16_MIN, INT16_MAX};
    bool any = false;
    while (block <= m) {
        if (!run || block < run->First || block > run->Last) {
            run = document_.Segments.RunFrom(block);
        }
        if (!run) {
            // Every Block of the document lies in a segment; one that did
            // not adds nothing.
            ++block;
            continue;
        }
        const std::uint32_t last = std::min(m, run->Last);
        const BlockExtremes part = RangeExtremes(document_.PeaksOf(run->Source.InCapture),
                                                 run->At(block).Block, run->At(last).Block);
        result = {std::max(result.MaxLeft, part.MaxLeft), std::min(result.MinLeft, part.MinLeft),
                  std::max(result.MaxRight, part.MaxRight),
                  std::min(result.MinRight, part.MinRight)};
        any = true;
        if (last == UINT32_MAX) {
            break;
        }
        block = last + 1;
    }
    return any ? result : BlockExtremes{};
}

int Graph2::PaintedColumns(int width, int h) const {
    if (h < 0 || state_.LengthBlocks <= view_.ViewStart) {
        return 0;
    }
    const std::uint32_t columns = (state_.LengthBlocks - view_.ViewStart) / view_.Z();
    return static_cast<int>(std::min<std::uint32_t>(columns, std::max(width - 1, 0)));
}

void Graph2::DrawWaveform() {
    if (WaveBitmap.isNull()) {
        return;
    }
    const EditorGeometry& geometry = view_.Geometry;
    const QSize size = LogicalSize(WaveBitmap);
    const int width = size.width();
    const int h = geometry.H();
    const int cursorColumn = view_.XOfBlock(state_.CursorBlock) - geometry.WaveLeft;
    const QRgb window = ToQColor(state_.WindowColor).rgb();

    PaintRuler(width, h);
    PixelColumns pixels(WaveBitmap);

    // One pass over the columns reads the tables; columns 1..painted carry
    // audio.
    const int painted = PaintedColumns(width, h);
    const ColumnLook plain{WaveBackColor.rgb(), window, WaveColor.rgb()};
    const ColumnLook selected{SelectedBackColor.rgb(), SelectedBackColor.rgb(),
                              SelectedWaveColor.rgb()};
    const float scale = geometry.AmplitudeScale;
    std::vector<ColumnLines> columns(static_cast<std::size_t>(painted) + 1);
    // The columns' Blocks rise, so their sources are found a segment run at
    // a time.
    std::optional<LocatedRun> run;
    for (int c = 1; c <= painted; ++c) {
        const std::uint32_t m = view_.ColumnKeyBlock(c);
        const BlockExtremes peaks = DocumentPeaks(m, run);
        columns[static_cast<std::size_t>(c)] = {
            ChannelRows(geometry.LeftAxis, peaks.MaxLeft, peaks.MinLeft, scale),
            ChannelRows(geometry.RightAxis, peaks.MaxRight, peaks.MinRight, scale),
            InSelection(m, state_) ? selected : plain};
    }

    // Rows 0..H are then written once each, in the order they lie in memory:
    // a row of colours changes only where a column's run starts or ends, the
    // axis dots and the insertion point go over it.
    const int rows = std::clamp(h + 1, 0, size.height());
    const ChangesByRow changes(columns, rows, h);
    const std::array<AxisDot, 5> dots = AxisDots(geometry);
    RowWriter writer(WaveBitmap);
    std::vector<QRgb> line(static_cast<std::size_t>(width), window);
    for (int y = 0; y < rows; ++y) {
        changes.Apply(y, line);
        writer.Write(y, line);
        for (const AxisDot& dot : dots) {
            if (dot.row == y) {
                pixels.FillRows(1, painted + 1, y, y + 1, dot.color);
            }
        }
        if (y >= 1 && y <= h) {
            pixels.Set(cursorColumn, y, (y - 1) % 2 == 0 ? CursorDot : CursorGap);
        }
    }
    if (h < 0) {
        // Too low a window for rows 0..H: the insertion point's line runs
        // upwards from row 1, into the ruler's band.
        pixels.DottedVerticalLine(cursorColumn, 1, h + 1, CursorDot, CursorGap);
    }

    ShapeSelected = SelectionBand(state_, view_);
    ImagePointLeft = view_.OverviewX(state_.CursorBlock) - 8;
}

void Graph2::PaintRuler(int width, int h) {
    const std::uint32_t z = view_.Z();
    const std::int64_t firstColumn = RoundHalfEven(static_cast<double>(view_.ViewStart) / z);
    const RulerKey key{
        firstColumn,     z, h, WaveBitmap.size(), WaveBitmap.devicePixelRatio(), state_.WindowColor,
        state_.BevelStep};
    const int bandTop = std::clamp(DeviceGrid(key.Ratio).Start(h + 1), 0, WaveBitmap.height());
    const std::size_t bandBytes =
        static_cast<std::size_t>(WaveBitmap.height() - bandTop) * WaveBitmap.bytesPerLine();
    if (rulerKey_ == key) {
        if (bandBytes > 0) {
            std::memcpy(WaveBitmap.scanLine(bandTop), rulerBand_.constBits(), bandBytes);
        }
        return;
    }

    const QRgb window = ToQColor(state_.WindowColor).rgb();
    PixelColumns(WaveBitmap).FillRows(0, width, h + 1, LogicalSize(WaveBitmap).height(), window);
    const QColor textColor = ToQColor(SchemeTextColor(state_.WindowColor));
    {
        QPainter painter(&WaveBitmap);
        PreparePixelPainter(painter);
        painter.setFont(PixelFont(QStringLiteral("MS Sans Serif")));
        painter.setPen(textColor);
        for (int i = 1; i <= RulerShadeLines; ++i) {
            Line(painter, 0, h + i, width, h + i, BevelShade(state_, i));
        }
        for (int i = 0; i < width; ++i) {
            const std::int64_t column = firstColumn + i;
            if (column % 10 != 0) {
                continue;
            }
            if (column % 100 == 0) {
                Line(painter, i, h + 1, i, h + 11, textColor);
                Text(painter, i, h + 10, FormatRulerTime(column * z));
            } else {
                Line(painter, i, h + 1, i, h + 5, textColor);
            }
        }
    }
    rulerBand_ = QImage(WaveBitmap.width(), WaveBitmap.height() - bandTop, WaveBitmap.format());
    if (bandBytes > 0) {
        std::memcpy(rulerBand_.bits(), WaveBitmap.constScanLine(bandTop), bandBytes);
    }
    rulerKey_ = key;
}

void Graph2::RedrawSelectionChange() {
    if (WaveBitmap.isNull()) {
        return;
    }
    const EditorGeometry& geometry = view_.Geometry;
    const int width =
        std::min(static_cast<int>(ColumnSelected.size()), LogicalSize(WaveBitmap).width());
    PixelColumns pixels(WaveBitmap);
    const ColumnLook plain{WaveBackColor.rgb(), WaveBackColor.rgb(), WaveColor.rgb()};
    const ColumnLook selected{SelectedBackColor.rgb(), SelectedBackColor.rgb(),
                              SelectedWaveColor.rgb()};
    for (int c = 1; c < width; ++c) {
        const std::uint32_t m = view_.ColumnKeyBlock(c);
        const bool inSelection = InSelection(m, state_);
        const bool outside = m < state_.SelStart || m > state_.SelEnd;
        const bool wasSelected = ColumnSelected[c];
        if (inSelection == wasSelected || (!inSelection && !outside)) {
            continue;
        }
        // The extremes are read only for the columns that change; a column
        // that no segment holds never changes.
        const std::optional<BlockExtremes> peaks = ColumnPeaks(m);
        if (!peaks) {
            continue;
        }
        ColumnSelected[c] = inSelection;
        PaintColumn(pixels, geometry, c, inSelection ? selected : plain, *peaks);
    }
    ShapeSelected = SelectionBand(state_, view_);
}

QRect Graph2::WaveArea() const {
    const EditorGeometry& geometry = view_.Geometry;
    return {QPoint(geometry.WaveLeft, geometry.WaveTop), LogicalSize(WaveBitmap)};
}

void Graph2::PaintClient(QPainter& painter) const {
    const QRect wave = WaveArea();
    painter.save();
    if (!WaveBitmap.isNull() && OnWholeDevicePixels(wave, WaveBitmap, canvas_.devicePixelRatio())) {
        // The region's outer edges lie beyond the canvas, so that only the
        // waveform's edges, on whole device pixels, bound what is painted.
        const QRect around = QRect(QPoint(0, 0), LogicalSize(canvas_)).adjusted(-1, -1, 1, 1);
        painter.setClipRegion(QRegion(around).subtracted(wave));
    }
    painter.drawImage(0, 0, canvas_);
    painter.restore();
    painter.drawImage(wave.topLeft(), WaveBitmap);
}

QImage Graph2::ClientPicture() const {
    if (canvas_.isNull()) {
        return {};
    }
    QImage picture(canvas_.size(), canvas_.format());
    picture.setDevicePixelRatio(canvas_.devicePixelRatio());
    picture.fill(Qt::black);
    QPainter painter(&picture);
    PaintClient(painter);
    return picture;
}

void Graph2::ClearColumnSelected() {
    std::fill(ColumnSelected.begin(), ColumnSelected.end(), false);
}

void Graph2::DrawPlayMeter(const BlockExtremes& levels) {
    const EditorGeometry& geometry = view_.Geometry;
    const int hm = geometry.MeterHeight();
    const int levelLeft = ScaledRows(levels.MaxLeft, geometry.MeterScale);
    const int levelRight = ScaledRows(levels.MaxRight, geometry.MeterScale);
    MeterHoldLeft = std::max(MeterHoldLeft, levelLeft);
    MeterHoldRight = std::max(MeterHoldRight, levelRight);

    if (!MeterBitmap.isNull()) {
        QPainter painter(&MeterBitmap);
        PreparePixelPainter(painter);
        const Rgb& base = state_.WindowColor;
        const QSize size = LogicalSize(MeterBitmap);
        FilledRectangle(painter, 0, 0, size.width(), size.height(),
                        WrappedRgb(base.Red - 50, base.Green - 50, base.Blue - 50));
        const QColor fine(MeterFineTick);
        for (int i = 1; i <= 99; ++i) {
            const int y = RoundToInt(i * hm / 100.0);
            Line(painter, 3, y, 9, y, fine);
            Line(painter, 11, y, 17, y, fine);
        }
        const QColor coarse(MeterCoarseTick);
        for (int i = 1; i <= 9; ++i) {
            const int y = RoundToInt(i * hm / 10.0);
            Line(painter, 1, y, 19, y, coarse);
        }
        const QColor hold(MeterHoldMark);
        if (MeterHoldLeft > 5) {
            FilledRectangle(painter, 3, hm - MeterHoldLeft - 5, 9, hm - MeterHoldLeft, hold);
        }
        if (MeterHoldRight > 5) {
            FilledRectangle(painter, 11, hm - MeterHoldRight - 5, 17, hm - MeterHoldRight, hold);
        }
        const QColor odd(MeterBarOdd);
        const QColor even(MeterBarEven);
        for (int d = 1; d <= levelLeft; ++d) {
            Line(painter, 3, hm - d, 9, hm - d, d % 2 != 0 ? odd : even);
        }
        for (int d = 1; d <= levelRight; ++d) {
            Line(painter, 11, hm - d, 17, hm - d, d % 2 != 0 ? odd : even);
        }
    }
    CopyToCanvas(canvas_, geometry.MeterLeft, geometry.MeterTop, MeterBitmap);

    for (int* hold : {&MeterHoldLeft, &MeterHoldRight}) {
        if (*hold > 0) {
            *hold -= 2 * geometry.MeterFall;
        }
    }
}

QString FormatRulerTime(std::int64_t n) {
    const std::int64_t hours = n / 36000;
    const std::int64_t minutes = (n - 36000 * hours) / 600;
    const std::int64_t seconds = (n - 36000 * hours - 600 * minutes) / 10;
    const auto part = [](std::int64_t value) {
        const QString digits = QString::number(value);
        return (value < 10 ? QStringLiteral("0") + digits : digits).left(2);
    };
    return part(hours) + QLatin1Char(':') + part(minutes) + QLatin1Char(':') + part(seconds);
}

} // namespace tovrik
