// The editor's drawing (unit Graph2): waveform, selection, ruler, overview and
// playback meter. Used by TFormEdit.
#pragma once

#include "recorder/core/global.h"
#include "recorder/editor/EditDocument.h"
#include "recorder/editor/EditorView.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace tovrik {

// The selection band on the whole-document overview, in client x.
struct OverviewBand {
    int Left = 0;
    int Width = 0;
    bool operator==(const OverviewBand&) const = default;
};

// The editor's drawing: background and bevelled frames, the two-channel
// waveform of the view with selection, insertion point and ruler, the
// overview marks, and the playback meter. The waveform comes from the
// per-Block peak tables, never from the audio files. Pictures are drawn into
// off-screen bitmaps; the meter is copied onto `canvas`, the picture of the
// client area's background and frames, and the waveform is shown over it
// where the client area is painted (PaintClient).
class Graph2 {
public:
    Graph2(SharedState& state, const EditDocument& document, const EditorView& view,
           QImage& canvas);
    Graph2(const Graph2&) = delete;
    Graph2& operator=(const Graph2&) = delete;

    // Sizes WaveBitmap, MeterBitmap and ColumnSelected to the view's
    // geometry and resets the meter holds; run after each layout.
    void SizeBitmaps();

    void DrawEditorBackground();
    // Renders WaveBitmap whole and places the overview band and the
    // insertion-point marker.
    void DrawWaveform();
    // During a drag: repaints only the columns whose selected state changed.
    void RedrawSelectionChange();
    // Paints the client area as it shows: the canvas, and WaveBitmap over it
    // at the waveform's place. Where WaveBitmap lands on whole device
    // pixels, the canvas is left out under it, so each pixel is painted once.
    void PaintClient(QPainter& painter) const;
    // The client area's picture as PaintClient paints it.
    QImage ClientPicture() const;
    // Extremes of the column keyed by document Block m: the document's Z
    // Blocks ending at m, each read where the segment table puts it. Empty
    // when no segment holds m.
    std::optional<BlockExtremes> ColumnPeaks(std::uint32_t m) const;
    void ClearColumnSelected();

    void DrawMeterFrame();
    // Renders the playback meter from the maxima of `levels` (the Block just
    // played), copies it to the canvas and lets the hold marks fall.
    void DrawPlayMeter(const BlockExtremes& levels);

    QImage WaveBitmap;
    QImage MeterBitmap;
    std::vector<bool> ColumnSelected; // per column: drawn selected by a drag
    int MeterHoldLeft = 0;
    int MeterHoldRight = 0;

    QColor WaveColor{0, 0, 150};
    QColor SelectedWaveColor{80, 200, 80};
    QColor WaveBackColor{150, 150, 150};
    QColor SelectedBackColor{80, 80, 110};

    // Where the last drawing placed the overview marks (client x).
    OverviewBand ShapeSelected;
    int ImagePointLeft = 0;

private:
    // Where WaveBitmap shows on the canvas, in logical pixels.
    QRect WaveArea() const;
    // Extremes of the document's Z Blocks ending at m; `run` is the segment
    // run last read, kept across columns whose Blocks rise.
    BlockExtremes DocumentPeaks(std::uint32_t m, std::optional<LocatedRun>& run) const;
    // Waveform columns 1..result hold audio: their key Blocks lie in the
    // document.
    int PaintedColumns(int width, int h) const;
    // The ruler's band below row H: shade lines, ticks and time labels.
    // Painted once per view and picture, then copied.
    void PaintRuler(int width, int h);

    // What the ruler's band depends on.
    struct RulerKey {
        std::int64_t FirstColumn = 0;
        std::uint32_t Z = 0;
        int H = 0;
        QSize DeviceSize;
        qreal Ratio = 0;
        Rgb Window;
        int BevelStep = 0;
        bool operator==(const RulerKey&) const = default;
    };

    SharedState& state_;
    const EditDocument& document_;
    const EditorView& view_;
    QImage& canvas_;
    // The last painted ruler band (device rows from logical row H + 1 down).
    QImage rulerBand_;
    std::optional<RulerKey> rulerKey_;
};

// "hh:mm:ss" at the end of Block n, for the ruler labels.
QString FormatRulerTime(std::int64_t n);

} // namespace tovrik
