// Tests of the editor's view: zoom, scrolling, layout and play cursor.

#include "recorder/editor/EditorView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tovrik {
namespace {

// A client width whose waveform area has W - 1 = 699 columns.
constexpr int ClientWidthFor699Columns = 795;

// Holds one expected layout per client size. Each Place is compared as four numbers, which the
// cases give as left, top, width and height: the status bar {0, 535, 892, 19} ends at the client's
// bottom, 535 + 19 = 554.
struct LayoutCase {
    const char* name;
    int clientWidth, clientHeight;
    EditorControlSizes sizes;
    Place stBar, scrollBar, btnInc, btnDec;
    int waveRight, waveTop, waveBottom;
    int leftAxis, rightAxis, midLine;
    int meterLeft, meterRight, meterFall;
    int imagePointTop, imagePlayTop, shapeSelectedTop, coolBarVolumeWidth;
};

// WaveRight is the client width minus 65, so 892 gives 827. With H = WaveBottom - WaveTop, the
// axes and the mid line are H / 4, 3H / 4 and H / 2, truncated: 428 gives 107, 321 and 214, and
// 501 gives 125, 375 and 250. The meter spans from width - 30 to width - 10. CoolBarVolumeWidth is
// the width minus 483 with the default sizes, and minus CoolBarPlayLeft, 500, with the larger
// ones.
TEST(LayoutEditor, PlacesControlsAndWaveformForTheClientSize) {
    EditorControlSizes larger;
    larger.CoolBarHeight = 40;
    larger.StatusBarHeight = 25;
    larger.ScrollBarHeight = 20;
    larger.ZoomButtonWidth = 21;
    larger.ZoomButtonHeight = 24;
    larger.CoolBarPlayLeft = 500;
    // In every row, ImagePointTop is WaveBottom + 19 and ShapeSelectedTop is WaveBottom + 25; for
    // example, 472 gives 491 and 497. MeterFall is H / 200 rounded half to even, so 3.5 gives 4
    // and 2.5 gives 2.
    const std::vector<LayoutCase> cases{
        {"Initial892x554",
         892,
         554,
         {},
         {0, 535, 892, 19},
         {14, 507, 832, 16},
         {848, 505, 17, 20},
         {865, 505, 17, 20},
         827,
         44,
         472,
         107,
         321,
         214,
         862,
         882,
         2, // 428 / 200 = 2.14
         491,
         523,
         497,
         409},
        {"OddHeight780x627",
         780,
         627,
         {},
         {0, 608, 780, 19},
         {14, 580, 720, 16},
         {736, 578, 17, 20},
         {753, 578, 17, 20},
         715,
         44,
         545,
         125,
         375,
         250,
         750,
         770,
         3, // 501 / 200 = 2.505
         564,
         596,
         570,
         297},
        {"HalfMeterFallRoundsToEvenUp",
         1200,
         826,
         {},
         {0, 807, 1200, 19},
         {14, 779, 1140, 16},
         {1156, 777, 17, 20},
         {1173, 777, 17, 20},
         1135,
         44,
         744,
         175,
         525,
         350,
         1170,
         1190,
         4, // 700 / 200 = 3.5
         763,
         795,
         769,
         717},
        {"HalfMeterFallRoundsToEvenDown",
         892,
         626,
         {},
         {0, 607, 892, 19},
         {14, 579, 832, 16},
         {848, 577, 17, 20},
         {865, 577, 17, 20},
         827,
         44,
         544,
         125,
         375,
         250,
         862,
         882,
         2, // 500 / 200 = 2.5
         563,
         595,
         569,
         409},
        {"OtherControlSizes",
         892,
         554,
         larger,
         {0, 529, 892, 25},
         {14, 497, 832, 20},
         {848, 495, 21, 24},
         {869, 495, 21, 24},
         827,
         55,
         462,
         101,
         305,
         203,
         862,
         882,
         2,
         481,
         517,
         487,
         392},
    };
    // Each case is laid out for a 6000-Block document. WaveLeft is 30 at every size, and the meter
    // shares the waveform's top and bottom.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EditorGeometry g = LayoutEditor(c.clientWidth, c.clientHeight, 6000, c.sizes);
        EXPECT_EQ(g.ClientWidth, c.clientWidth);
        EXPECT_EQ(g.ClientHeight, c.clientHeight);
        EXPECT_EQ(g.StBar, c.stBar);
        EXPECT_EQ(g.ScrollBar, c.scrollBar);
        EXPECT_EQ(g.BtnInc, c.btnInc);
        EXPECT_EQ(g.BtnDec, c.btnDec);
        EXPECT_EQ(g.WaveLeft, 30);
        EXPECT_EQ(g.WaveRight, c.waveRight);
        EXPECT_EQ(g.WaveTop, c.waveTop);
        EXPECT_EQ(g.WaveBottom, c.waveBottom);
        EXPECT_EQ(g.WaveBitmapHeight(), g.H() + 25);
        EXPECT_EQ(g.LeftAxis, c.leftAxis);
        EXPECT_EQ(g.RightAxis, c.rightAxis);
        EXPECT_EQ(g.MidLine, c.midLine);
        EXPECT_EQ(g.MeterLeft, c.meterLeft);
        EXPECT_EQ(g.MeterRight, c.meterRight);
        EXPECT_EQ(g.MeterTop, c.waveTop);
        EXPECT_EQ(g.MeterBottom, c.waveBottom);
        EXPECT_EQ(g.MeterFall, c.meterFall);
        EXPECT_EQ(g.ShapeSPlayTop, c.waveTop + 1);
        EXPECT_EQ(g.ShapeSPlayHeight, c.waveBottom - c.waveTop);
        EXPECT_EQ(g.ImagePointTop, c.imagePointTop);
        EXPECT_EQ(g.ImagePlayTop, c.imagePlayTop);
        EXPECT_EQ(g.ShapeSelectedTop, c.shapeSelectedTop);
        EXPECT_EQ(g.CoolBarVolumeWidth, c.coolBarVolumeWidth);
    }
}

// With H = 428 and W - 1 = 796, AmplitudeScale is (H - 8) / 131068, MeterScale is H / 32767 and
// OverviewScale is (W - 1) / length. EXPECT_FLOAT_EQ compares them as floats within four units in
// the last place.
TEST(LayoutEditor, ScalesAreSinglePrecisionRatiosOfTheArea) {
    const EditorGeometry g = LayoutEditor(892, 554, 6000);
    EXPECT_FLOAT_EQ(g.AmplitudeScale, 420.0f / 131068.0f); // H = 428
    EXPECT_FLOAT_EQ(g.MeterScale, 428.0f / 32767.0f);
    EXPECT_FLOAT_EQ(g.OverviewScale, 796.0f / 6000.0f); // W - 1 = 796
    EXPECT_FLOAT_EQ(g.VolumeScale, 682.65625f);         // 65535 / 96
}

// With no Blocks the overview scale is 1, instead of a ratio over a zero length.
TEST(LayoutEditor, EmptyDocument_OverviewScaleIsOne) {
    EXPECT_FLOAT_EQ(LayoutEditor(892, 554, 0).OverviewScale, 1.0f);
}

// A client width of 795 puts WaveRight at 730, leaving W - 1 = 699 columns. The zoom and scroll
// cases below are worked out with that figure.
EditorView ViewWith699Columns() {
    EditorView view;
    view.Geometry = LayoutEditor(ClientWidthFor699Columns, 554, 6000);
    return view;
}

TEST(EditorViewGeometry, TestWidthGives699Columns) {
    EXPECT_EQ(ViewWith699Columns().Geometry.W() - 1, 699);
}

// Z doubles with each step, Z = 2^(index - 1), and the view shows Z * 699 Blocks. The result is
// the smallest index with Z * 699 >= length. 699 Blocks fit at Z = 1, 700 need Z = 2, and 5592 = 8
// * 699 fit at index 4. Past 512 * 699 = 357888 the index stays at the coarsest, 10. The view
// starts at index 3, so each case must overwrite it.
TEST(SetInitialZoom, PicksTheFinestStepThatShowsTheWholeDocument) {
    struct Case {
        std::uint32_t lengthBlocks;
        int zoomIndex;
    };
    for (const Case c : {Case{0, 1}, Case{699, 1}, Case{700, 2}, Case{5592, 4}, Case{5593, 5},
                         Case{6000, 5}, // ten minutes: 16 * 699 = 11184 fits, 8 * 699 does not
                         Case{178944, 9}, Case{178945, 10}, Case{357888, 10},
                         Case{357889, 10}, // longer than 512 * 699: the coarsest step
                         Case{360000, 10}}) {
        EditorView view = ViewWith699Columns();
        view.ZoomIndex = 3;
        view.SetInitialZoom(c.lengthBlocks);
        EXPECT_EQ(view.ZoomIndex, c.zoomIndex) << c.lengthBlocks;
    }
}

// It steps one coarser, leaving the start alone, only while view start + Z * 699 < length. At Z =
// 8, 407 + 5592 = 5999 zooms and 408 + 5592 = 6000 does not; index 10 never zooms.
TEST(ZoomOut, CoarserOnlyWhileTheDocumentGoesOnPastTheView) {
    struct Case {
        const char* name;
        int zoomIndex;
        std::uint32_t viewStart;
        std::uint32_t lengthBlocks;
        bool zooms;
    };
    for (const Case c : {
             Case{"DocumentBeyondView", 4, 0, 6000, true},  // 5592 < 6000
             Case{"ViewReachesEnd", 5, 0, 6000, false},     // 11184 >= 6000
             Case{"ScrolledToTheEnd", 4, 500, 6000, false}, // 500 + 5592 >= 6000
             Case{"ViewEndsExactlyAtEnd", 4, 408, 6000, false},
             Case{"OneBlockBeyond", 4, 407, 6000, true},
             Case{"AlreadyCoarsest", 10, 0, 400000, false}, // 357888 < 400000 but no step left
             Case{"StepBelowCoarsest", 9, 0, 400000, true},
         }) {
        SCOPED_TRACE(c.name);
        EditorView view = ViewWith699Columns();
        view.ZoomIndex = c.zoomIndex;
        view.ViewStart = c.viewStart;
        EXPECT_EQ(view.ZoomOut(c.lengthBlocks), c.zooms);
        EXPECT_EQ(view.ZoomIndex, c.zoomIndex + (c.zooms ? 1 : 0));
        EXPECT_EQ(view.ViewStart, c.viewStart);
    }
}

// Each call moves one step finer and returns true until index 1, where it returns false. The view
// start is not touched.
TEST(ZoomIn, OneStepFinerUntilTheFinest) {
    EditorView view = ViewWith699Columns();
    view.ZoomIndex = 3;
    view.ViewStart = 40;
    EXPECT_TRUE(view.ZoomIn());
    EXPECT_EQ(view.ZoomIndex, 2);
    EXPECT_TRUE(view.ZoomIn());
    EXPECT_FALSE(view.ZoomIn());
    EXPECT_EQ(view.ZoomIndex, 1);
    EXPECT_EQ(view.ViewStart, 40u);
}

// A step is taken when length < Z * (W - 1) / 2, so 5591 steps in and 5592 does not. Even 100
// Blocks step only once per call, and an empty document at index 1 stays where it is.
TEST(ZoomInAfterResize, OneStepWhenTheDocumentFillsLessThanHalfTheView) {
    struct Case {
        int zoomIndex;
        std::uint32_t lengthBlocks;
        int zoomIndexAfter;
    };
    // Z = 16 shows 11184 Blocks; half of that is 5592.
    for (const Case c : {Case{5, 5591, 4}, Case{5, 5592, 5}, Case{5, 6000, 5},
                         Case{5, 100, 4}, // far less than half: still one step only
                         Case{1, 0, 1}}) {
        EditorView view = ViewWith699Columns();
        view.ZoomIndex = c.zoomIndex;
        EXPECT_EQ(view.ZoomInAfterResize(c.lengthBlocks), c.zoomIndex != c.zoomIndexAfter);
        EXPECT_EQ(view.ZoomIndex, c.zoomIndexAfter) << c.lengthBlocks;
    }
}

// 6000 Blocks start at Z = 16 over 699 columns. Once the width gives 1504 columns, each call steps
// one finer while the document fills less than half the view, one step per call.
TEST(ZoomInAfterResize, WideningStepsInOnceForEachResize) {
    EditorView view = ViewWith699Columns();
    view.SetInitialZoom(6000);
    ASSERT_EQ(view.ZoomIndex, 5);
    view.Geometry = LayoutEditor(1600, 554, 6000); // W - 1 = 1504
    EXPECT_TRUE(view.ZoomInAfterResize(6000));     // 16 * 1504 / 2 > 6000
    EXPECT_EQ(view.ZoomIndex, 4);
    EXPECT_TRUE(view.ZoomInAfterResize(6000)); // 8 * 1504 / 2 = 6016 > 6000
    EXPECT_EQ(view.ZoomIndex, 3);
    EXPECT_FALSE(view.ZoomInAfterResize(6000)); // 4 * 1504 / 2 = 3008
    EXPECT_EQ(view.ZoomIndex, 3);
}

// The range is ScrollRange, 10000. PageSize is the view's share, Z * 699 * 10000 / length, capped
// at 10000. Position is view start * 10000 / length, held to the same range. Both round half to
// even. SmallStep is Z and LargeStep is 10 * Z. For example, Z = 8 over 6000 Blocks gives 5592 *
// 10000 / 6000 = 9320, and view start 2000 over 1000 Blocks gives 20000, held at 10000.
TEST(SyncScrollBar, PageShowsTheViewsShareAndPositionItsStart) {
    struct Case {
        const char* name;
        int zoomIndex;
        std::uint32_t viewStart;
        std::uint32_t lengthBlocks;
        ScrollBarSettings expected;
    };
    for (const Case c : {
             Case{"ViewShorterThanDocument", 4, 0, 6000, {9320, 0, 8, 80}},
             Case{"WholeDocumentInView", 5, 0, 6000, {10000, 0, 16, 160}},
             Case{"MiddleOfDocument", 1, 3000, 6000, {1165, 5000, 1, 10}},
             Case{"PageHalfRoundsToEven", 1, 0, 60000, {116, 0, 1, 10}}, // 116.5
             Case{"PositionHalfDown", 1, 3, 60000, {116, 0, 1, 10}},     // 0.5
             Case{"PositionHalfUp", 1, 9, 60000, {116, 2, 1, 10}},       // 1.5
             // 512 * 10000 * 699 does not fit 32 bits
             Case{"CoarsestStepLongDocument", 10, 200000, 400000, {8947, 5000, 512, 5120}},
             Case{"EmptyDocument", 1, 0, 0, {10000, 0, 1, 10}},
             Case{"ViewBeyondShortenedDocument", 1, 2000, 1000, {6990, 10000, 1, 10}},
         }) {
        SCOPED_TRACE(c.name);
        EditorView view = ViewWith699Columns();
        view.ZoomIndex = c.zoomIndex;
        view.ViewStart = c.viewStart;
        const ScrollBarSettings s = view.SyncScrollBar(c.lengthBlocks);
        EXPECT_EQ(s.PageSize, c.expected.PageSize);
        EXPECT_EQ(s.Position, c.expected.Position);
        EXPECT_EQ(s.SmallStep, c.expected.SmallStep);
        EXPECT_EQ(s.LargeStep, c.expected.LargeStep);
    }
}

// The start becomes the multiple of Z nearest to position * length / 10000. The position is held
// to 0..10000, and ties go to the even multiple. 100 * 6000 / 10000 = 60 is 3.75 steps of 16,
// giving 64; 1500 * 20 / 10000 = 3 is 1.5 steps of 2, giving 4. The start is preset to 123, so
// every case must overwrite it.
TEST(ScrollBarChange, MovesTheViewToTheNearestMultipleOfTheStep) {
    struct Case {
        const char* name;
        int zoomIndex;
        int position;
        std::uint32_t lengthBlocks;
        std::uint32_t viewStart;
    };
    for (const Case c : {
             Case{"Middle", 4, 5000, 6000, 3000},
             Case{"End", 4, 10000, 6000, 6000},
             Case{"BeyondRangeIsLimited", 4, 10001, 6000, 6000},
             Case{"NegativeIsLimited", 4, -5, 6000, 0},
             Case{"RoundsToNearestStep", 5, 100, 6000, 64}, // 3.75 steps of 16
             Case{"HalfStepDownToEven", 2, 500, 20, 0},     // 0.5 steps of 2
             Case{"HalfStepUpToEven", 2, 1500, 20, 4},      // 1.5 steps of 2
             Case{"EmptyDocument", 3, 7000, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        EditorView view = ViewWith699Columns();
        view.ZoomIndex = c.zoomIndex;
        view.ViewStart = 123;
        view.ScrollBarChange(c.position, c.lengthBlocks);
        EXPECT_EQ(view.ViewStart, c.viewStart);
    }
}

// Tries every seventh position at every zoom step for three lengths, the longest past 512 * 699.
// The start must be a multiple of Z, must never go back as the position grows, and must lie within
// Z / 2 of the exact value.
TEST(ScrollBarChange, EveryPositionAndZoomStartsOnAMultipleOfTheStep) {
    for (const std::uint32_t length : {6000u, 12345u, 357889u}) {
        for (int zoomIndex = MinZoomIndex; zoomIndex <= MaxZoomIndex; ++zoomIndex) {
            EditorView view = ViewWith699Columns();
            view.ZoomIndex = zoomIndex;
            std::uint32_t previous = 0;
            for (int position = 0; position <= ScrollRange; position += 7) {
                view.ScrollBarChange(position, length);
                SCOPED_TRACE(std::to_string(length) + " Z " + std::to_string(view.Z()) +
                             " position " + std::to_string(position));
                ASSERT_EQ(view.ViewStart % view.Z(), 0u);
                ASSERT_GE(view.ViewStart, previous);
                // the nearest multiple of Z to the exact start
                const double exact = static_cast<double>(position) * length / ScrollRange;
                ASSERT_LE(std::abs(view.ViewStart - exact), view.Z() / 2.0);
                previous = view.ViewStart;
            }
        }
    }
}

// A start of 2400 over 6000 Blocks syncs to position 4000. 4000 * 6000 / 10000 = 2400 is already a
// multiple of 8, so the round trip returns the same start.
TEST(ScrollBarChange, SyncedPositionGivesBackTheView) {
    EditorView view = ViewWith699Columns();
    view.ZoomIndex = 4;
    view.ViewStart = 2400;
    const ScrollBarSettings s = view.SyncScrollBar(6000);
    view.ScrollBarChange(s.Position, 6000);
    EXPECT_EQ(view.ViewStart, 2400u);
}

// The cursor's x is WaveLeft + (block - view start) / Z. It is shown only strictly between
// WaveLeft 30 and WaveRight 730, and -1 is returned otherwise. Block 120 gives 30 + 10 = 40; Block
// 100 gives 30, on the edge, so -1. Block 1498 gives 729, while Block 1500 gives 730, so -1.
TEST(PlayCursor, ShowsOnlyStrictlyInsideTheWaveformAndDoesNotFollow) {
    EditorView view = ViewWith699Columns(); // WaveLeft 30, WaveRight 730
    view.ZoomIndex = 2;                     // Z = 2
    view.ViewStart = 100;
    struct Case {
        std::uint32_t block;
        int x;
    };
    for (const Case c : {Case{120, 40}, Case{100, -1}, Case{50, -1}, Case{102, 31}, Case{1498, 729},
                         Case{1500, -1}, Case{5000, -1}})
        EXPECT_EQ(view.PlayCursorX(c.block), c.x) << "Block " << c.block;
}

// The marker's left is WaveLeft + round(block * 699 / 6000) - 8, rounded half to even. Block 0
// gives 22, and Block 6000 gives 30 + 699 - 8 = 721.
TEST(PlayMarker, IsCentredOnTheBlocksOverviewPosition) {
    const EditorView view = ViewWith699Columns(); // 6000 Blocks over 699 pixels
    EXPECT_EQ(view.PlayMarkerLeft(0), 22);
    EXPECT_EQ(view.PlayMarkerLeft(3000), 30 + 350 - 8); // 349.5 rounds to even
    EXPECT_EQ(view.PlayMarkerLeft(6000), 30 + 699 - 8);
}

} // namespace
} // namespace tovrik
