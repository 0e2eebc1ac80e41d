// Tests of mouse selection on the waveform and the status texts.

#include "recorder/editor/EditorMouse.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace tovrik {
namespace {

// The editor at its initial client size: WaveLeft 30, WaveRight 827,
// WaveTop 44, WaveBottom 472.
class SelectionMouseTest : public ::testing::Test {
protected:
    // Left equals WaveLeft at this size, so at Z = 1 with the view starting at 0, the x Left + n
    // stands for Block n: Left + 10 is Block 10. Y lies between WaveTop and WaveBottom.
    static constexpr int Left = 30;
    static constexpr int Y = 200;

    // Sets up a 6000-Block document with the point at Block 1, laid out for an 892x554 client. The
    // view keeps its default zoom and start, which the tests treat as Z = 1 from view start 0.
    SelectionMouseTest() {
        state.LengthBlocks = 6000;
        state.SelStart = state.SelEnd = 1;
        state.CursorBlock = 1;
        view.Geometry = LayoutEditor(892, 554, state.LengthBlocks);
    }

    // These helpers pass true for the left button. Hover passes false, so it is a move with no
    // button held, and FormMouseUp takes no button at all.
    MouseOutcome Press(int x) { return mouse.FormMouseDown(true, x, Y); }
    MouseOutcome Drag(int x) { return mouse.FormMouseMove(true, x, Y); }
    MouseOutcome Hover(int x, int y = Y) { return mouse.FormMouseMove(false, x, y); }
    MouseOutcome Release(int x) { return mouse.FormMouseUp(x); }
    void Select(std::uint32_t start, std::uint32_t end) {
        state.SelStart = start;
        state.SelEnd = end;
    }
    void ExpectSelection(std::uint32_t start, std::uint32_t end) const {
        EXPECT_EQ(state.SelStart, start);
        EXPECT_EQ(state.SelEnd, end);
    }

    SharedState state;
    EditorView view;
    // Declared after state and view, so both already exist when mouse receives them; members are
    // built in declaration order.
    SelectionMouse mouse{state, view};
};

// Nothing is the default outcome. The two release outcomes differ only in the third field. The
// tests expect that field to be true when a press that started no drag is released at its own x
// and the selection collapses there.
constexpr MouseOutcome Nothing{};
constexpr MouseOutcome AcceptedPress{PointerShape::SizeHorizontal, WaveRedraw::Full, false, true};
constexpr MouseOutcome DragStep{PointerShape::Unchanged, WaveRedraw::SelectionChange, false, false};
constexpr MouseOutcome ClickRelease{PointerShape::Arrow, WaveRedraw::Full, true, true};
constexpr MouseOutcome OtherRelease{PointerShape::Arrow, WaveRedraw::Full, false, true};

// Block 10 lies away from both edges of 100..200, so the press starts no drag. Releasing at the
// same x makes a point at Block 10. A point shows only its start, at (10 - 1) / 10 = 0.9 s.
TEST_F(SelectionMouseTest, ClickAtZoomOne_PlacesThePointAndTheCursor) {
    Select(100, 200);
    EXPECT_EQ(Press(Left + 10), Nothing); // away from the selection's edges
    EXPECT_EQ(Release(Left + 10), ClickRelease);
    ExpectSelection(10, 10);
    EXPECT_EQ(state.CursorBlock, 10u);
    EXPECT_FALSE(mouse.Dragging());
    EXPECT_EQ(SelectionStatusTexts(state),
              (std::array<std::string, 3>{"Start - 00:00:00.9", "End - ", "Length - "}));
}

// The point at Block 1 has no edges to grab, so the press is accepted, puts the point at Block 10
// and starts a drag. Dragging to 25 selects 10..25 with the cursor at 25. End shows 2.5 s, where
// Block 25 ends, and Length counts both ends: 25 - 10 + 1 = 16 Blocks, 1.6 s.
TEST_F(SelectionMouseTest, DragFromAPointToTheRight_SelectsAndShowsTheTimes) {
    EXPECT_EQ(Press(Left + 10), AcceptedPress);
    ExpectSelection(10, 10);
    EXPECT_TRUE(mouse.Dragging());
    EXPECT_EQ(Drag(Left + 17), DragStep);
    EXPECT_EQ(Drag(Left + 25), DragStep);
    EXPECT_EQ(Release(Left + 25), OtherRelease);
    ExpectSelection(10, 25);
    EXPECT_EQ(state.CursorBlock, 25u);
    EXPECT_EQ(SelectionStatusTexts(state),
              (std::array<std::string, 3>{"Start - 00:00:00.9", "End - 00:00:02.5",
                                          "Length - 00:00:01.6"}));
}

// Dragging from 100 out to 120 and back to 90 gives 90..120. The end reached at 120 stays, and the
// start moves out to 90, where the cursor follows.
TEST_F(SelectionMouseTest, DragBackPastThePressPoint_ExtendsTheOtherSide) {
    Press(Left + 100);
    Drag(Left + 120);
    Drag(Left + 90);
    ExpectSelection(90, 120);
    EXPECT_EQ(state.CursorBlock, 90u);
}

// At Z = 8 with view start 0, column 10 is Block 80 and column 1 would be Block 8, but reaching
// column 1 gives Block 1, the document start. Scrolled to 80, column 1 gives 88 = 80 + 8. At Z = 2
// with view start 0, column 1 also gives Block 1, not 2. The end stays at the pressed column, view
// start + 10 * Z.
TEST_F(SelectionMouseTest, DragToTheFirstColumn_ReachesBlockOneOnlyAtTheDocumentStart) {
    struct Case {
        int zoomIndex;
        std::uint32_t viewStart;
        std::uint32_t selStart;
    };
    for (const Case c : {Case{4, 0, 1}, // Z = 8: Block 1, not the column's key Block 8
                         Case{4, 80, 88}, Case{1, 0, 1}, Case{2, 0, 1}}) {
        view.ZoomIndex = c.zoomIndex;
        view.ViewStart = c.viewStart;
        Select(1, 1);
        Press(Left + 10);
        Drag(Left + 5);
        Drag(Left + 1);
        EXPECT_EQ(state.SelStart, c.selStart) << c.zoomIndex << " " << c.viewStart;
        EXPECT_EQ(state.SelEnd, c.viewStart + 10 * view.Z());
        // Released so that the next case's press starts with no drag pending.
        Release(Left + 1);
    }
}

// With 30 Blocks, the drag toward Block 100 stops at 30. A release even further right keeps both
// the end and the cursor at 30.
TEST_F(SelectionMouseTest, DragPastTheEnd_StopsAtTheLastBlock) {
    state.LengthBlocks = 30;
    Press(Left + 10);
    Drag(Left + 100);
    ExpectSelection(10, 30);
    EXPECT_EQ(state.CursorBlock, 30u);
    Release(Left + 300);
    ExpectSelection(10, 30);
    EXPECT_EQ(state.CursorBlock, 30u);
}

// Left + 31 is Block 31, past the last Block 30, so the press is refused even though it lies
// inside the waveform, and the drag after it changes nothing. Left + 30 is Block 30 and is
// accepted.
TEST_F(SelectionMouseTest, PressRightOfTheEnd_IsRefused) {
    state.LengthBlocks = 30;
    Select(5, 20);
    EXPECT_EQ(Press(Left + 31), Nothing);
    EXPECT_FALSE(mouse.Dragging());
    EXPECT_EQ(Drag(Left + 40), Nothing);
    ExpectSelection(5, 20);
    EXPECT_EQ(state.CursorBlock, 1u);
    Select(20, 20);
    EXPECT_EQ(Press(Left + 30), AcceptedPress); // the last Block itself
}

// The drag set 5..10. The release at x 0, left of the waveform, leaves that selection but moves
// the cursor to Block 1.
TEST_F(SelectionMouseTest, ReleaseLeftOfTheWaveform_PutsTheCursorOnTheFirstBlock) {
    Press(Left + 10);
    Drag(Left + 5);
    Release(0);
    ExpectSelection(5, 10);
    EXPECT_EQ(state.CursorBlock, 1u);
}

// The rectangle excludes WaveLeft and WaveRight but includes WaveTop and WaveBottom. Every press
// is released, so the next case starts with no drag.
TEST_F(SelectionMouseTest, PressOutsideTheWaveformRectangle_IsRefused) {
    struct Case {
        int x, y;
        bool accepted;
    };
    const EditorGeometry& g = view.Geometry;
    for (const Case c :
         {Case{g.WaveLeft, Y, false}, Case{g.WaveLeft + 1, Y, true}, Case{g.WaveRight - 1, Y, true},
          Case{g.WaveRight, Y, false}, Case{Left + 10, g.WaveTop - 1, false},
          Case{Left + 10, g.WaveTop, true}, Case{Left + 10, g.WaveBottom, true},
          Case{Left + 10, g.WaveBottom + 1, false}}) {
        Select(1, 1);
        EXPECT_EQ(mouse.FormMouseDown(true, c.x, c.y), c.accepted ? AcceptedPress : Nothing)
            << c.x << "," << c.y;
        EXPECT_EQ(mouse.Dragging(), c.accepted);
        Release(c.x);
    }
}

// An edge can be grabbed from two pixels outside it to one pixel inside. 232 is two right of the
// end edge at 230, and dragging to 250 moves the end to Block 220 = 250 - 30. 131 is one inside
// the start edge, and dragging to 150 moves the start to 120. The cursor follows the drag.
TEST_F(SelectionMouseTest, EdgeZones_GrabAnEdgeFromTwoPixelsOutsideToOneInside) {
    // Selection 100..200 at Z = 1: start edge at x 130, end edge at x 230.
    struct Case {
        const char* name;
        int pressX;
        int dragX;
        std::uint32_t selStart, selEnd;
    };
    for (const Case c : {
             Case{"TwoOutsideEndGrows", 232, 250, 100, 220},
             Case{"OneInsideEndShrinks", 229, 210, 100, 180},
             Case{"TwoOutsideStartGrows", 128, 110, 80, 200},
             Case{"OneInsideStartShrinks", 131, 150, 120, 200},
         }) {
        SCOPED_TRACE(c.name);
        Select(100, 200);
        EXPECT_EQ(Press(c.pressX), AcceptedPress);
        EXPECT_TRUE(mouse.Dragging());
        EXPECT_EQ(Drag(c.dragX), DragStep);
        Release(c.dragX);
        ExpectSelection(c.selStart, c.selEnd);
        EXPECT_EQ(state.CursorBlock, static_cast<std::uint32_t>(c.dragX - Left));
    }
}

// Just beyond each zone the press does nothing. Its release in place still collapses the selection
// to that x's Block; for example, 233 gives Block 203.
TEST_F(SelectionMouseTest, PressBesideTheEdgeZones_DoesNothingAndItsReleaseCollapses) {
    for (const int x : {233, 228, 127, 132}) { // 3 outside, 2 inside each edge
        Select(100, 200);
        state.CursorBlock = 150;
        EXPECT_EQ(Press(x), Nothing) << x;
        EXPECT_FALSE(mouse.Dragging());
        ExpectSelection(100, 200);
        EXPECT_EQ(state.CursorBlock, 150u);
        EXPECT_EQ(Release(x), ClickRelease);
        ExpectSelection(x - Left, x - Left);
        EXPECT_EQ(state.CursorBlock, static_cast<std::uint32_t>(x - Left));
    }
}

TEST_F(SelectionMouseTest, EdgePressedAndReleasedInPlace_KeepsTheSelection) {
    Select(100, 200);
    Press(230);
    EXPECT_EQ(state.CursorBlock, 200u);
    EXPECT_EQ(Release(230), OtherRelease);
    ExpectSelection(100, 200);
    EXPECT_EQ(state.CursorBlock, 200u);
}

// x 200 is Block 170, inside the selection and away from both edges, so nothing is dragged. A
// release at another x neither collapses the selection nor moves the cursor.
TEST_F(SelectionMouseTest, PressAwayFromEdgesReleasedElsewhere_OnlyRedraws) {
    Select(100, 200);
    state.CursorBlock = 7;
    Press(200);
    EXPECT_EQ(Drag(210), Nothing); // not dragging: nothing follows the pointer
    EXPECT_EQ(Release(210), OtherRelease);
    ExpectSelection(100, 200);
    EXPECT_EQ(state.CursorBlock, 7u);
}

// After the end edge is grabbed at 232, dragging to the start edge (130), the midpoint (180) or
// the end edge itself (230) leaves 100..200 as it was.
TEST_F(SelectionMouseTest, DragExactlyOnAnEdgeOrTheMidpoint_ChangesNothing) {
    for (const int x : {130, 180, 230}) {
        Select(100, 200);
        Press(232);
        Drag(x);
        ExpectSelection(100, 200);
        Release(x);
    }
}

// Over an edge or its zone the pointer becomes SizeHorizontal; 128, two pixels left of the start
// edge at 130, is such a spot. Elsewhere in the waveform it is an Arrow. Below WaveBottom (473 =
// 472 + 1), or when there is only a point, it stays Unchanged. Hovering never asks for a redraw.
TEST_F(SelectionMouseTest, HoverShapes_ResizeOverEdgesArrowElsewhere) {
    struct Case {
        const char* name;
        int x, y;
        bool selection;
        PointerShape shape;
    };
    const int belowWaveform = 473;
    for (const Case c : {
             Case{"OnEndEdge", 230, Y, true, PointerShape::SizeHorizontal},
             Case{"OnStartZoneOutside", 128, Y, true, PointerShape::SizeHorizontal},
             Case{"InsideSelection", 180, Y, true, PointerShape::Arrow},
             Case{"OutsideSelection", 300, Y, true, PointerShape::Arrow},
             Case{"BelowWaveformKeepsShape", 230, belowWaveform, true, PointerShape::Unchanged},
             Case{"NoSelection", 130, Y, false, PointerShape::Unchanged},
         }) {
        SCOPED_TRACE(c.name);
        Select(100, c.selection ? 200 : 100);
        EXPECT_EQ(Hover(c.x, c.y).Pointer, c.shape);
        EXPECT_EQ(Hover(c.x, c.y).Redraw, WaveRedraw::None);
    }
}

// The press grabbed the end edge and began a drag. A move reported without the left button still
// only sets the pointer and leaves the selection alone.
TEST_F(SelectionMouseTest, DragWithoutTheLeftButtonAlone_OnlySetsThePointer) {
    Select(100, 200);
    Press(230);
    EXPECT_EQ(Hover(300).Pointer, PointerShape::Arrow);
    ExpectSelection(100, 200);
}

// A right-button press is refused. Its release, at the x of the last accepted press, neither
// collapses 40..90 nor moves the cursor away from 60.
TEST_F(SelectionMouseTest, RightButton_IsRefusedAndItsReleaseChangesNothing) {
    Press(Left + 50);
    Release(Left + 50); // the last accepted press stood at this x
    Select(40, 90);
    state.CursorBlock = 60;
    EXPECT_EQ(mouse.FormMouseDown(false, Left + 50, Y), Nothing);
    EXPECT_FALSE(mouse.Dragging());
    Release(Left + 50);
    ExpectSelection(40, 90);
    EXPECT_EQ(state.CursorBlock, 60u);
}

// After Opened and then CommandStarted the editor is busy. The drag begun before stays marked as
// dragging, yet moves, presses and releases all return Nothing and leave the point at Block 10.
TEST_F(SelectionMouseTest, BusyEditor_RefusesPressMoveAndRelease) {
    Press(Left + 10);
    state.Editor.Apply(EditorEvent::Opened);
    state.Editor.Apply(EditorEvent::CommandStarted);
    EXPECT_EQ(Drag(Left + 40), Nothing);
    EXPECT_EQ(Release(Left + 40), Nothing);
    EXPECT_EQ(Press(Left + 60), Nothing);
    EXPECT_EQ(Release(Left + 60), Nothing);
    ExpectSelection(10, 10);
    EXPECT_EQ(state.CursorBlock, 10u);
    EXPECT_TRUE(mouse.Dragging());
}

// Random gestures over zoom steps, scroll positions and document lengths
// keep the order of the selection's ends and the cursor inside the document.
TEST_F(SelectionMouseTest, AnyGesture_KeepsSelectionOrderedAndInsideTheDocument) {
    // A fixed seed makes every run replay the same 400 rounds, so a failing round number can be
    // reproduced.
    std::mt19937 random(20240611);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 400; ++round) {
        // Each round varies the length, the zoom step and the view start. The view start is a
        // whole number of columns and falls back to 0 when it lies past the document. Press and
        // drag x stay between Left + 1 and 826, inside the waveform, whose right edge 827 is
        // excluded.
        state.LengthBlocks = static_cast<std::uint32_t>(pick(1, 20000));
        view.ZoomIndex = pick(MinZoomIndex, MaxZoomIndex);
        view.ViewStart = view.Z() * static_cast<std::uint32_t>(pick(0, 60));
        if (view.ViewStart >= state.LengthBlocks)
            view.ViewStart = 0;
        const std::uint32_t a = static_cast<std::uint32_t>(pick(1, state.LengthBlocks));
        const std::uint32_t b = static_cast<std::uint32_t>(pick(1, state.LengthBlocks));
        Select(std::min(a, b), std::max(a, b));
        state.CursorBlock = 1;

        const int pressX = pick(Left + 1, 826);
        Press(pressX);
        for (int step = 0; step < 12; ++step) {
            Drag(pick(Left + 1, 826));
            ASSERT_LE(state.SelStart, state.SelEnd) << round;
            ASSERT_GE(state.SelStart, 1u);
            ASSERT_LE(state.SelEnd, state.LengthBlocks);
        }
        // Half the releases fall on the press x, a click in place; the rest may land outside the
        // waveform on either side.
        Release(pick(0, 1) == 0 ? pressX : pick(-50, 900));
        ASSERT_LE(state.SelStart, state.SelEnd) << round;
        ASSERT_GE(state.CursorBlock, 1u);
        ASSERT_LE(state.CursorBlock, state.LengthBlocks);
    }
}

// A Block is a tenth of a second: 12345 Blocks are 1234.5 s, which is 20 min 34.5 s, and 36000
// Blocks are one hour.
TEST(FormatBlockTime, WritesHoursMinutesSecondsAndTenths) {
    struct Case {
        std::uint32_t blocks;
        const char* text;
    };
    for (const Case c :
         {Case{0, "00:00:00.0"}, Case{9, "00:00:00.9"}, Case{10, "00:00:01.0"},
          Case{599, "00:00:59.9"}, Case{600, "00:01:00.0"}, Case{12345, "00:20:34.5"},
          Case{35999, "00:59:59.9"}, Case{36000, "01:00:00.0"}, Case{360000, "10:00:00.0"},
          Case{3600000, "10:00:00.0"}}) // hours cut to two characters
        EXPECT_EQ(FormatBlockTime(c.blocks), c.text) << c.blocks;
}

// A point shows only its start, and Block 1 starts at 0.0 s. For 1..6000, End shows 6000 tenths,
// which is 10 min, and Length counts both ends: 6000 - 1 + 1 = 6000 Blocks.
TEST(SelectionStatusTexts, PointShowsOnlyItsStart_SelectionAlsoItsEndAndLength) {
    SharedState state;
    state.SelStart = 1;
    state.SelEnd = 1;
    EXPECT_EQ(SelectionStatusTexts(state),
              (std::array<std::string, 3>{"Start - 00:00:00.0", "End - ", "Length - "}));
    state.SelEnd = 6000;
    EXPECT_EQ(SelectionStatusTexts(state),
              (std::array<std::string, 3>{"Start - 00:00:00.0", "End - 00:10:00.0",
                                          "Length - 00:10:00.0"}));
}

} // namespace
} // namespace tovrik
