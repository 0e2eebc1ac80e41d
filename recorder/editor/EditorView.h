// The editor's view: zoom steps, scrolling, control layout and the mapping
// between columns and Blocks. Used by TFormEdit, its mouse and its drawing.
#pragma once

#include "recorder/core/Place.h"
#include "recorder/core/global.h"

#include <array>
#include <cstdint>

namespace tovrik {

// Blocks per waveform column for ZoomIndex 1..10 (entry ZoomIndex - 1).
inline constexpr std::array<std::uint32_t, 10> ZoomSteps{1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
inline constexpr int MinZoomIndex = 1;
inline constexpr int MaxZoomIndex = 10;
// The scroll bar's range is 0..ScrollRange.
inline constexpr int ScrollRange = 10000;

// Sizes of the editor's controls that the layout works from.
struct EditorControlSizes {
    int CoolBarHeight = 29;
    int CoolBarPlayLeft = 483;
    int StatusBarHeight = 19;
    int ScrollBarHeight = 16;
    int ZoomButtonWidth = 17;
    int ZoomButtonHeight = 20;
    int ImageVolumeLeft = 17;
    int ImageVolumeWidth = 105;
    int ImageHandleWidth = 9;
};

// The editor's geometry for one client size, in client coordinates.
struct EditorGeometry {
    int ClientWidth = 0;
    int ClientHeight = 0;
    // The waveform area: W = WaveRight - WaveLeft columns, H = WaveBottom -
    // WaveTop rows of channels, with the ruler band below them.
    int WaveLeft = 0, WaveRight = 0, WaveTop = 0, WaveBottom = 0;
    // Rows of the waveform bitmap.
    int LeftAxis = 0, RightAxis = 0, MidLine = 0;
    int MeterLeft = 0, MeterRight = 0, MeterTop = 0, MeterBottom = 0;
    int MeterFall = 0;
    float AmplitudeScale = 0.0f; // rows per sample value
    float MeterScale = 0.0f;     // meter pixels per sample value
    float OverviewScale = 1.0f;  // overview pixels per document Block
    float VolumeScale = 0.0f;    // volume units per pixel of the slider
    Place StBar, ScrollBar, BtnInc, BtnDec;
    int ShapeSPlayTop = 0, ShapeSPlayHeight = 0;
    int ImagePointTop = 0, ImagePlayTop = 0, ShapeSelectedTop = 0;
    int CoolBarVolumeWidth = 0;

    int W() const { return WaveRight - WaveLeft; }
    int H() const { return WaveBottom - WaveTop; }
    // The waveform bitmap: W columns, the channel rows and the ruler band.
    int WaveBitmapHeight() const { return ScrollBar.Top - 10 - WaveTop; }
    int MeterHeight() const { return MeterBottom - MeterTop; }
};

// Lays out the editor for a client area (below the menu bar) of the given
// size and a document of lengthBlocks Blocks.
EditorGeometry LayoutEditor(int clientWidth, int clientHeight, std::uint32_t lengthBlocks,
                            const EditorControlSizes& sizes = {});

// What the scroll bar shows for the view.
struct ScrollBarSettings {
    int PageSize = ScrollRange;
    int Position = 0;
    int SmallStep = 1;
    int LargeStep = 10;
    bool operator==(const ScrollBarSettings&) const = default;
};

// Which Blocks the waveform shows: column c (1..W - 1) covers the Z Blocks
// ending at its key Block ViewStart + c * Z.
class EditorView {
public:
    int ZoomIndex = MinZoomIndex;
    std::uint32_t ViewStart = 0; // Blocks before the first column
    EditorGeometry Geometry;

    // Blocks per column.
    std::uint32_t Z() const { return ZoomSteps[ZoomIndex - 1]; }
    // Key (last) Block of column c.
    std::uint32_t ColumnKeyBlock(int column) const {
        return ViewStart + static_cast<std::uint32_t>(column) * Z();
    }
    // Key Block of the column under client x.
    std::uint32_t BlockAt(int x) const { return ColumnKeyBlock(x - Geometry.WaveLeft); }
    // Client x of a Block in the waveform; left of WaveLeft when the Block
    // lies before the view.
    int XOfBlock(std::uint32_t block) const {
        const double columns = (static_cast<double>(block) - ViewStart) / Z();
        return Geometry.WaveLeft + static_cast<int>(RoundHalfEven(columns));
    }
    // Client x of a Block on the whole-document overview beside the scroll bar.
    int OverviewX(std::uint32_t block) const {
        const float offset = static_cast<float>(block - 1) * Geometry.OverviewScale;
        return Geometry.WaveLeft + static_cast<int>(RoundHalfEven(offset));
    }
    // Client x of the play cursor at a Block: -1 (out of sight) unless it
    // falls strictly inside the waveform. The view does not follow it.
    int PlayCursorX(std::uint32_t block) const {
        const int x = XOfBlock(block);
        return Geometry.WaveLeft < x && x < Geometry.WaveRight ? x : -1;
    }
    // Left of the 16-pixel play marker below the overview, centred on the Block.
    int PlayMarkerLeft(std::uint32_t block) const {
        const float offset = static_cast<float>(block) * Geometry.OverviewScale;
        return Geometry.WaveLeft + static_cast<int>(RoundHalfEven(offset)) - 8;
    }

    // The finest zoom that shows the whole document; the coarsest when none does.
    void SetInitialZoom(std::uint32_t lengthBlocks);
    ScrollBarSettings SyncScrollBar(std::uint32_t lengthBlocks) const;
    // Moves the view to a scroll position (limited to 0..ScrollRange); the
    // view then starts on a multiple of Z.
    void ScrollBarChange(int position, std::uint32_t lengthBlocks);
    // One step finer; false at the finest step.
    bool ZoomIn();
    // One step coarser while the document goes on past the view's right edge.
    bool ZoomOut(std::uint32_t lengthBlocks);
    // After a resize: one step finer when the document fills less than half
    // the view.
    bool ZoomInAfterResize(std::uint32_t lengthBlocks);
    // Moves the view, by whole columns, just far enough that a Block's column
    // is in it; a Block already shown leaves the view as it is.
    void ShowBlock(std::uint32_t block);
};

} // namespace tovrik
