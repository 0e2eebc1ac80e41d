// The recorder window's drawing (unit Graph): background, meters, level chart
// and time bar. Used by TFormMain (unit main).
#pragma once

#include "recorder/core/Place.h"
#include "recorder/core/global.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QChart;
class QLineSeries;
class QPainter;
class QScatterSeries;
class QValueAxis;

namespace tovrik {

// What the recorder window hands to its drawing. The canvas is the client
// area below the menu bar, in window coordinates (it persists between paints
// like the window's own canvas); the time bar is the picture of ImageTime.
// The series must belong to the chart or to none yet.
struct MainWindowSurface {
    QImage& Canvas;
    QImage& TimeBar;
    QChart& Chart;
    QLineSeries& Series1;
    QLineSeries& Series2;
    QScatterSeries& Series3;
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
// the canvas (none when empty) and whether the time bar changed.
struct SurfaceChange {
    QRect CanvasArea;
    bool TimeBar = false;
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

    // The chart's hidden axes: left 0..chart height, bottom 0..chart width.
    QValueAxis& LeftAxis() { return *leftAxis_; }
    QValueAxis& BottomAxis() { return *bottomAxis_; }

private:
    struct MeterRow {
        int Top;
        int Bottom;
        std::int16_t Peak;
        double Mean;
        int& Hold;
        std::int32_t ClipCounter;
    };

    QColor SchemeMinus(int amount) const;
    QColor BevelColor(int line) const;
    void DrawLevelRow(QPainter& painter, const MeterRow& row);
    // Copies a meter bitmap to its place on the canvas.
    void ShowMeter(const QImage& bitmap, const Edges& place);

    SharedState& state_;
    MainWindowSurface surface_;
    std::function<void(const SurfaceChange&)> surfaceChanged_;
    QValueAxis* leftAxis_;
    QValueAxis* bottomAxis_;
};

} // namespace tovrik
