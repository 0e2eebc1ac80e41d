// The focus frame follows the keyboard focus around a window, and around the
// part of a control that it names as its focused area.
#include "recorder/platform/FocusFrame.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovrik {
namespace {

QWidget* FrameIn(const QWidget& window) {
    return window.findChild<QWidget*>(QStringLiteral("FocusFrame"), Qt::FindDirectChildrenOnly);
}

TEST(FocusFrame, SurroundsTheFocusedControlOrItsFocusAreaAndFollowsIt) {
    ShowFocusFrames();
    QWidget window;
    window.resize(300, 200);
    auto* first = new QPushButton("first", &window);
    first->setGeometry(20, 20, 80, 30);
    auto* second = new QPushButton("second", &window);
    second->setGeometry(150, 100, 80, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->setFocus();
    QWidget* frame = FrameIn(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // Two pixels outside the control and one over its edge.
    EXPECT_EQ(frame->geometry(), first->geometry().adjusted(-2, -2, 2, 2));

    second->setFocus();
    EXPECT_EQ(frame->geometry(), second->geometry().adjusted(-2, -2, 2, 2));
    second->move(160, 110);
    EXPECT_EQ(frame->geometry(), second->geometry().adjusted(-2, -2, 2, 2));

    SetFocusArea(*second, QRect(10, 5, 20, 10));
    EXPECT_EQ(frame->geometry(), QRect(170, 115, 20, 10).adjusted(-2, -2, 2, 2));
    // Only the band is shown: the control inside stays clickable and visible.
    EXPECT_FALSE(frame->mask().contains(frame->rect().center()));

    // Hidden, the control gives the focus on, and the frame goes with it.
    second->hide();
    ASSERT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(frame->geometry(), first->geometry().adjusted(-2, -2, 2, 2));
    first->clearFocus();
    EXPECT_FALSE(frame->isVisible());
}

} // namespace
} // namespace tovrik
