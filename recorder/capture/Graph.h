// The recorder window's drawing (unit Graph): background, meters, level chart
// and time bar. Used by TFormMain (unit main).
#pragma once

#include "recorder/core/Place.h"
#include "recorder/core/global.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <QPolygonF>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace tovrik {

// What the recorder window hands to its drawing. The canvas is the client
// area below the menu bar, in window coordinates (it persists between paints
// like the window's own canvas); the time bar is the picture of ImageTime and
// the chart the picture of ChartWave.
struct MainWindowSurface {
    QImage& Canvas;
    QImage& TimeBar;
    QImage& Chart;
};

// Edges of a drawn element in window coordinates.
struct Edges {
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
};

// How the time bar of a given length is divided and labelled.
struct TimeScaleRow {
    int Divisions;  // p: ticks 0..p
    int LabelStep;  // q: label d reads d x q
    int LabelShift; // r: labels start r pixels left of their tick
    QString Unit;   // u: appended to every label but the last
};

// The row for a time bar of this many minutes; a length outside the fixed
// list gets one division from 0 to its length in minutes.
TimeScaleRow TimeScaleFor(int minutes);
// Label d of the scale (0..p); the last one has no unit.
QString TimeScaleLabel(const TimeScaleRow& row, int division);
// The caption above the time bar for the current recording-mode text.
QString TimeScaleCaption(int minutes, const QString& modeText);

// What a drawing changed, so that the window repaints only that: an area of
// the canvas (none when empty) and whether the time bar or the chart changed.
struct SurfaceChange {
    QRect CanvasArea;
    bool TimeBar = false;
    bool Chart = false;
};

// What the level chart shows, in its values (x from 0 at the left edge to
// the chart's width at the right, y from 0 at the bottom to its height at
// the top): the two level lines, one point per x = 1, 2, ..., and the x of
// each clip mark, a mark hanging from the top edge.
struct ChartSeries {
    std::vector<int> Left;
    std::vector<int> Right;
    std::vector<int> ClipMarks;
};

// The recorder window's drawing: layout, bevelled frames and scales, level
// and DC meters, the scrolling level chart and the time bar, in the colours
// of the current scheme.
class Graph {
public:
    static constexpr int HistorySize = 601;
    using History = std::array<std::int32_t, HistorySize>;

    Graph(SharedState& state, MainWindowSurface surface,
          std::function<void(const SurfaceChange&)> surfaceChanged);
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // The drawing part of the window's paint: text, grid and chart colours,
    // then fills the canvas with the window colour, lays out, draws frames,
    // scales and the time scale. The window applies its own background and
    // label colours from WindowColor and TextColor.
    void PaintWindow(const QString& modeText);
    void LayoutMainWindow();
    void DrawFramesAndScales();
    void DrawTimeScale(const QString& modeText);

    void DrawLevelMeter();
    void DrawDcMeter(bool dcReduceChecked);
    void ClearLevelMeter();
    void ClearDcMeter();

    void PushHistory();
    void RefreshChart();
    void ClearHistory();
    // Empties the two level lines of the chart; the clip marks stay.
    void ClearChartLines();
    // Empties the whole chart, lines and clip marks.
    void ClearChart();

    void DrawTimeMark();
    void DrawTimeBarBackground();
    void RedrawTimeBar();

    // Drawing state, kept for the window's lifetime.
    QImage LevelBitmap;
    QImage DcBitmap;
    Edges LevelMeter;
    Edges DcMeter;
    Edges DcBox; // frame around ChBoxDC and LabReduce
    Edges TimeBar;
    // Places of the chart and time-bar controls: as the window first places
    // them, then as LayoutMainWindow sets them.
    Place ChartWave{16, 134, 431, 75};
    Place ImageTime{16, 228, 429, 21};
    float LevelScale = 0.0f;
    float DcScale = 0.0f;
    float ChartScale = 0.0f;
    int ChartPointCount = 0;
    float TimeBarPixelsPerSecond = 0.0f;
    int LevelHoldLeft = 0;
    int LevelHoldRight = 0;
    History LevelHistoryLeft{};
    History LevelHistoryRight{};
    History ClipHistoryLeft{};
    History ClipHistoryRight{};
    QColor TextColor{240, 240, 240};
    QColor GridColor{192, 192, 192};
    // The chart: its colour, the colours of its left and right level lines,
    // and what it shows.
    QColor ChartColor{0, 0, 0};
    QColor Series1Color{255, 255, 0};
    QColor Series2Color{235, 235, 235};
    ChartSeries Chart;

private:
    struct MeterRow {
        int Top;
        int Bottom;
        std::int16_t Peak;
        double Mean;
        int& Hold;
        std::int32_t ClipCounter;
    };

    // A meter's still parts, its background with the grid, and its two rows
    // of bars drawn full length; a tick copies the background and as much
    // of each bar as the level reaches instead of drawing every column.
    // Drawn afresh when the meter's size, pixel ratio or colours change.
    struct MeterLayers {
        QImage Background;
        QImage Bars;
        QColor Shade;
        QColor Grid;
    };

    QColor SchemeMinus(int amount) const;
    void DrawLevelGrid(QPainter& painter) const;
    void DrawDcGrid(QPainter& painter) const;
    void RefreshLayers(MeterLayers& layers, const QImage& bitmap,
                       void (Graph::*drawGrid)(QPainter&) const, const QColor& barLight,
                       const QColor& barDark);
    QColor BevelColor(int line) const;
    void DrawLevelRow(QPainter& painter, const MeterRow& row);
    // Copies a meter bitmap to its place on the canvas.
    void ShowMeter(const QImage& bitmap, const Edges& place);
    // Paints the chart's picture from Chart.
    void DrawChart();
    void DrawChartLine(QPainter& painter, const std::vector<int>& values, const QColor& color);

    SharedState& state_;
    MainWindowSurface surface_;
    std::function<void(const SurfaceChange&)> surfaceChanged_;
    MeterLayers levelLayers_;
    MeterLayers dcLayers_;
    // The points of one chart line, kept to be refilled at every tick.
    QPolygonF linePoints_;
    // The column of the time mark last drawn on the bar as it is, or -1: a
    // mark already there is not drawn and shown again.
    int shownMarkColumn_ = -1;
};

} // namespace tovrik
