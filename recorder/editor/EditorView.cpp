/*
 * Lays out the editor's controls for one client size, and keeps the view's zoom index and
 * ViewStart consistent with the scroll bar and the document length. LayoutEditor is a pure
 * function from sizes to an EditorGeometry. The EditorView methods read Geometry through W, so
 * Geometry must be set before zooming or scrolling. Scroll positions map linearly between
 * 0..ScrollRange and 0..lengthBlocks Blocks.
 */
#include "recorder/editor/EditorView.h"

#include "recorder/editor/VolumeSlider.h"

#include <algorithm>

namespace tovrik {

namespace {

int RoundToInt(double value) {
    return static_cast<int>(RoundHalfEven(value));
}

// Blocks that W - 1 columns show at zoom step z.
std::int64_t BlocksInView(std::uint32_t z, const EditorGeometry& geometry) {
    // The product is taken in 64 bits, so Z up to 512 times a wide view cannot overflow an int.
    return static_cast<std::int64_t>(z) * (geometry.W() - 1);
}

} // namespace

EditorGeometry LayoutEditor(int clientWidth, int clientHeight, std::uint32_t lengthBlocks,
                            const EditorControlSizes& sizes) {
    EditorGeometry g;
    g.ClientWidth = clientWidth;
    g.ClientHeight = clientHeight;

    g.StBar = Place{0, clientHeight - sizes.StatusBarHeight, clientWidth, sizes.StatusBarHeight};
    // The scroll bar sits 12 pixels above the status bar, starts at x 14 and is 60 pixels narrower
    // than the client area.
    g.ScrollBar = Place{14, g.StBar.Top - sizes.ScrollBarHeight - 12, clientWidth - 60,
                        sizes.ScrollBarHeight};

    g.WaveLeft = 30;
    g.WaveRight = clientWidth - 65;

    // The zoom buttons stand side by side right of the scroll bar, raised 2 pixels.
    const int buttonTop = g.ScrollBar.Top - 2;
    g.BtnInc =
        Place{g.ScrollBar.Right() + 2, buttonTop, sizes.ZoomButtonWidth, sizes.ZoomButtonHeight};
    g.BtnDec = Place{g.BtnInc.Right(), buttonTop, sizes.ZoomButtonWidth, sizes.ZoomButtonHeight};

    g.WaveTop = sizes.CoolBarHeight + 15;
    g.WaveBottom = g.ScrollBar.Top - 35;

    const int h = g.H();
    // The two channel axes sit at a quarter and three quarters of the height. For example, h 200
    // gives rows 50 and 150, with the middle line at 100.
    g.LeftAxis = h / 4;
    g.RightAxis = (3 * h) / 4;
    g.MidLine = h / 2;

    g.MeterLeft = clientWidth - 30;
    g.MeterRight = clientWidth - 10;
    g.MeterTop = g.WaveTop;
    g.MeterBottom = g.WaveBottom;
    // One two-hundredth of the meter height, rounded half-even: 300 rows gives 1.5, which rounds
    // to 2.
    g.MeterFall = RoundToInt(static_cast<double>(g.MeterHeight()) / 200.0);

    // 131068 is 4 × 32767, so a full-scale sample spans (h − 8) / 4 rows, just inside half of a
    // channel's h / 2 band.
    g.AmplitudeScale = static_cast<float>(h - 8) / 131068.0f;
    g.MeterScale = static_cast<float>(g.MeterHeight()) / 32767.0f;
    // Spreads W − 1 pixels over the whole document. An empty document keeps 1.0 to avoid dividing
    // by zero.
    g.OverviewScale =
        lengthBlocks == 0 ? 1.0f : static_cast<float>(g.W() - 1) / static_cast<float>(lengthBlocks);

    g.ShapeSPlayTop = g.WaveTop + 1;
    g.ShapeSPlayHeight = h;
    g.ImagePointTop = g.ScrollBar.Top - 16;
    g.ImagePlayTop = g.ScrollBar.Bottom();
    g.ShapeSelectedTop = g.ScrollBar.Top - 10;

    g.CoolBarVolumeWidth = clientWidth - sizes.CoolBarPlayLeft;
    g.VolumeScale = VolumeScaleOf(sizes.ImageVolumeWidth, sizes.ImageHandleWidth);
    return g;
}

void EditorView::SetInitialZoom(std::uint32_t lengthBlocks) {
    ZoomIndex = MaxZoomIndex;
    for (int index = MinZoomIndex; index <= MaxZoomIndex; ++index) {
        // Tries the finest step first. With W − 1 = 500 and 1800 Blocks, z 1 shows 500 and z 2
        // shows 1000, so z 4 (2000 Blocks) gives index 3.
        if (BlocksInView(ZoomSteps[index - 1], Geometry) >= lengthBlocks) {
            ZoomIndex = index;
            return;
        }
    }
}

ScrollBarSettings EditorView::SyncScrollBar(std::uint32_t lengthBlocks) const {
    ScrollBarSettings settings;
    const std::int64_t shown = BlocksInView(Z(), Geometry);
    // PageSize stays ScrollRange while the whole document fits. Otherwise it is the shown share:
    // 500 of 2000 Blocks gives 2500.
    if (shown < lengthBlocks)
        settings.PageSize = RoundToInt(static_cast<double>(shown) * ScrollRange / lengthBlocks);
    if (lengthBlocks != 0) {
        // A view left beyond the end (after an edit shortened the document)
        // still gives a position the bar can take.
        const double position = static_cast<double>(ViewStart) * ScrollRange / lengthBlocks;
        settings.Position = RoundToInt(std::min(position, static_cast<double>(ScrollRange)));
    }
    // The steps are one column and ten columns' worth of Blocks.
    settings.SmallStep = static_cast<int>(Z());
    settings.LargeStep = static_cast<int>(10 * Z());
    return settings;
}

void EditorView::ScrollBarChange(int position, std::uint32_t lengthBlocks) {
    const int limited = std::clamp(position, 0, ScrollRange);
    const double z = Z();
    // This reverses SyncScrollBar, rounding to whole columns. Position 5000 with 2000 Blocks and Z
    // 4 gives 250 columns, so ViewStart becomes 1000.
    const double columns = static_cast<double>(limited) * lengthBlocks / (z * ScrollRange);
    ViewStart = Z() * static_cast<std::uint32_t>(RoundHalfEven(columns));
}

bool EditorView::ZoomIn() {
    if (ZoomIndex <= MinZoomIndex)
        return false;
    --ZoomIndex;
    return true;
}

bool EditorView::ZoomOut(std::uint32_t lengthBlocks) {
    // Zooming out is allowed only while the document runs past the view's right edge; the sum is
    // taken in 64 bits.
    const std::int64_t viewEnd = static_cast<std::int64_t>(ViewStart) + BlocksInView(Z(), Geometry);
    if (viewEnd >= lengthBlocks || ZoomIndex >= MaxZoomIndex)
        return false;
    ++ZoomIndex;
    return true;
}

bool EditorView::ZoomInAfterResize(std::uint32_t lengthBlocks) {
    // LengthBlocks < Z * (W - 1) / 2, kept in whole numbers.
    const bool fillsLessThanHalf =
        2 * static_cast<std::int64_t>(lengthBlocks) < BlocksInView(Z(), Geometry);
    if (!fillsLessThanHalf)
        return false;
    return ZoomIn();
}

void EditorView::ShowBlock(std::uint32_t block) {
    const std::uint32_t z = Z();
    const std::int64_t shown = BlocksInView(z, Geometry);
    if (block <= ViewStart) {
        // Snaps back to the column boundary below the Block. With z 4, Block 9 gives ViewStart 8,
        // so the first column covers Blocks 9..12.
        ViewStart = block == 0 ? 0 : (block - 1) / z * z;
    } else if (block > ViewStart + shown) {
        // Rounds up to whole columns. With ViewStart 0, 2000 Blocks shown and z 4, Block 2005
        // gives 2 columns, so ViewStart becomes 8.
        const std::int64_t columnsPast = (block - ViewStart - shown + z - 1) / z;
        ViewStart += static_cast<std::uint32_t>(columnsPast * z);
    }
}

} // namespace tovrik
