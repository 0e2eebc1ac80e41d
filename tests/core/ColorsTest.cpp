// Tests of the colour schemes and their picker.

#include "recorder/core/Colors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

// This gtest printer overload lies in the global namespace beside QColor so argument-dependent
// lookup finds it. Failed colour comparisons then print as an RGB triple.
void PrintTo(const QColor& color, std::ostream* out) {
    *out << "(" << color.red() << ", " << color.green() << ", " << color.blue() << ")";
}

namespace tovrik {
namespace {

struct SchemeCase {
    int number;
    Rgb color;
};

// Each scheme is loaded into a fresh state.
TEST(LoadSchemeColors, EachSchemeGivesItsBaseColourAndStepSix) {
    const SchemeCase cases[] = {
        {1, {120, 140, 180}}, {2, {110, 160, 130}}, {3, {180, 125, 165}},
        {4, {170, 160, 100}}, {5, {170, 170, 180}},
    };
    for (const SchemeCase& c : cases) {
        SharedState state;
        state.ColorScheme = c.number;
        // BevelStep is cleared first, so reading 6 afterwards shows that LoadSchemeColors wrote
        // it.
        state.BevelStep = 0;
        LoadSchemeColors(state);
        EXPECT_EQ(state.WindowColor, c.color) << c.number;
        EXPECT_EQ(state.BevelStep, 6) << c.number;
        EXPECT_EQ(state.ColorScheme, c.number);
    }
}

TEST(LoadSchemeColors, NumberOutsideOneToFiveReadsAsSchemeOne) {
    for (int number : {0, 6, -3, 255, 1000000}) {
        SharedState state;
        state.ColorScheme = number;
        // The window colour is preset to a value no scheme has, so the scheme-one colour cannot be
        // a leftover.
        state.WindowColor = {1, 2, 3};
        LoadSchemeColors(state);
        EXPECT_EQ(state.WindowColor, (Rgb{120, 140, 180})) << number;
        // The out-of-range number itself is rewritten to 1, not only the colour.
        EXPECT_EQ(state.ColorScheme, 1) << number;
    }
}

// The picker as the recorder shows it, with the mouse driven as the window
// system drives it: each event goes to the widget under the pointer.
class PickerTest : public testing::Test {
protected:
    // Scheme 2 is the starting scheme for tests that do not set one.
    PickerTest() { state.ColorScheme = 2; }

    void Open() {
        // Processing events lets the show and its layout finish before any geometry is read.
        picker.show();
        QApplication::processEvents();
    }

    // Sends a synthetic mouse event to the child widget under a picker point, in that child's own
    // coordinates, as the window system would. The test fails if no child lies there.
    void Send(QEvent::Type type, QPoint at) {
        QWidget* target = picker.childAt(at);
        ASSERT_NE(target, nullptr) << at.x() << "," << at.y();
        const QPoint local = target->mapFrom(&picker, at);
        // Moves carry no button; presses use the left button as both the button and the buttons
        // held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // The shapes' column starts 6 pixels in from the left of the 163 pixels
    // centred in the window.
    int ShapeLeft() const { return (picker.width() - 163) / 2 + 6; }
    // A point on shape k clear of its label.
    QPoint OnShape(int k) const { return {ShapeLeft() + 14, 10 + (k - 1) * 26 + 12}; }
    // A point on the text of label k.
    QPoint OnLabel(int k) const {
        // The centre of the label's geometry serves as a point on its text.
        const QLabel& label = *picker.Labels[k - 1];
        return label.geometry().center();
    }

    // The highlight shows as the WindowText colour of the label's palette, so that colour is what
    // is read.
    QColor LabelColor(int k) const {
        return picker.Labels[k - 1]->palette().color(QPalette::WindowText);
    }

    // Exactly label k must be green (150, 255, 150) and the rest black. A k outside 1 to 5
    // therefore expects every label black.
    void ExpectHighlighted(int k) const {
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(LabelColor(i), i == k ? QColor(150, 255, 150) : QColor(Qt::black))
                << "label " << i << " with " << k << " highlighted";
        }
    }

    SharedState state;
    // Declared after state, so the picker is built with a reference to an already constructed
    // state.
    TFormColors picker{state};
};

TEST_F(PickerTest, OpensWithTheCurrentSchemeHighlightedAndTheShapesInSchemeColours) {
    // Set before Open because the picker reads the scheme when it is shown.
    state.ColorScheme = 4;
    Open();

    ExpectHighlighted(4);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Available Colors"));
    for (int k = 1; k <= 5; ++k) {
        const SchemeShape& shape = *picker.Shapes[k - 1];
        const SchemeEntry& entry = SchemeTable[k - 1];
        EXPECT_EQ(shape.BrushColor(), QColor(entry.Red, entry.Green, entry.Blue)) << k;
        // The pen is the brush colour darkened by 30 on each channel.
        EXPECT_EQ(shape.PenColor(), QColor(entry.Red - 30, entry.Green - 30, entry.Blue - 30)) << k;
        // Shapes are 150 by 24 and step down 26 pixels from y 10, so shape 3 starts at 10 + 2 * 26
        // = 62.
        EXPECT_EQ(shape.geometry(), QRect(ShapeLeft(), 10 + (k - 1) * 26, 150, 24)) << k;
        EXPECT_EQ(picker.Labels[k - 1]->text(), QStringLiteral("Color%1").arg(k));
    }
}

TEST_F(PickerTest, IsWideEnoughForItsTitleInATitleBar_WithTheShapesCentred) {
    Open();
    // The bold application font stands for the title bar's font. The expectation below adds 112
    // pixels for an icon and a close box.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    // The title in the bold application font, beside an icon and a close box.
    EXPECT_GE(picker.width(),
              QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("Available Colors")) + 112);
    // The height is fixed whatever the width.
    EXPECT_EQ(picker.height(), 148);
    // The 163 pixels the shapes were laid out in lie in the middle.
    for (const SchemeShape* shape : picker.Shapes) {
        // The left margin is the shape's x less its 6-pixel inset into the 163-pixel column.
        const int left = shape->x() - 6;
        // Whatever width is left over goes to the right. With a width of 200, the left is 18 and
        // the right is 19, within the allowed 1.
        const int right = picker.width() - 163 - left;
        EXPECT_LE(std::abs(left - right), 1);
    }
}

TEST_F(PickerTest, ReopeningHighlightsTheCurrentSchemeAgainAfterAHover) {
    Open();
    // Hovering moves the highlight to 5. After closing, reopening must go back to the stored
    // scheme 2.
    Send(QEvent::MouseMove, OnShape(5));
    picker.close();

    Open();
    ExpectHighlighted(2);
}

TEST_F(PickerTest, TheKeysStartOnTheCurrentSchemeMoveWithTheArrowsAndPickWithSpace) {
    state.ColorScheme = 2;
    Open();
    // Keyboard focus needs an active window, and waiting for it avoids racing the window manager.
    QApplication::setActiveWindow(&picker);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    // Focus starts on the shape of the current scheme, index 1 for scheme 2.
    ASSERT_EQ(QApplication::focusWidget(), picker.Shapes[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), picker.Shapes[2]);
    ExpectHighlighted(3);
    // Moving the focus only highlights. The scheme changes when Space picks.
    EXPECT_EQ(state.ColorScheme, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(state.ColorScheme, 3);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_F(PickerTest, HoverOverShapeThreeThenCloseKeepsTheScheme) {
    Open();

    Send(QEvent::MouseMove, OnShape(3));
    ExpectHighlighted(3);
    picker.close();

    // Hovering changed nothing stored, and a close rejects the dialog.
    EXPECT_EQ(state.ColorScheme, 2);
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(PickerTest, HighlightStaysOnTheLastShapeHovered) {
    Open();
    Send(QEvent::MouseMove, OnShape(1));
    Send(QEvent::MouseMove, OnShape(5));
    ExpectHighlighted(5);
}

TEST_F(PickerTest, MovingOverALabelDoesNotChangeTheHighlight) {
    Open();
    Send(QEvent::MouseMove, OnShape(1));

    // A label under the pointer is not a hover target, so the highlight stays where the last shape
    // left it.
    Send(QEvent::MouseMove, OnLabel(4));

    ExpectHighlighted(1);
}

TEST_F(PickerTest, HighlightOfANumberOutsideTheSchemesOnlyClears) {
    Open();
    // Numbers outside 1 to 5 clear every highlight and set none.
    picker.HighlightScheme(0);
    ExpectHighlighted(0);
    picker.HighlightScheme(6);
    ExpectHighlighted(0);
}

TEST_F(PickerTest, PressOnAShapeOrItsLabelPicksThatSchemeAndCloses) {
    for (bool onLabel : {false, true}) {
        for (int k = 1; k <= 5; ++k) {
            // The scheme starts different from k so that the pick shows as a change.
            state.ColorScheme = k == 1 ? 5 : 1;
            // The picker is reopened in every round because each pick closes it.
            Open();

            Send(QEvent::MouseButtonPress, onLabel ? OnLabel(k) : OnShape(k));

            EXPECT_EQ(state.ColorScheme, k) << (onLabel ? "label " : "shape ") << k;
            EXPECT_EQ(picker.result(), QDialog::Accepted) << k;
            EXPECT_FALSE(picker.isVisible()) << k;
        }
    }
}

} // namespace
} // namespace tovrik
