// A widget's ShownValue reaches screen readers through Qt's accessibility
// value interface, and a setter takes only values within the range.
#include "recorder/platform/AccessibleValue.h"

#include <QAccessibleValueInterface>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovrik {
namespace {

// The getter, text and setter given to ExposeValue are called live: changing level later shows
// through without exposing the value again, and requests outside the range reach the setter
// clamped to its bounds.
TEST(AccessibleValue, ReadsAndSetsTheShownValueWithinItsRange) {
    // Each test installs the hook itself, so neither depends on the other running first.
    InstallAccessibleValues();
    double level = 42.5;
    QWidget meter;
    ExposeValue(meter, {QAccessible::Slider, -10, 100, 0.5, [&] { return level; },
                        [&] { return QString::number(level) + " %"; },
                        [&](double value) { level = value; }});
    meter.setAccessibleName("Level");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&meter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Level");
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 42.5);
    EXPECT_EQ(value->minimumValue().toDouble(), -10);
    EXPECT_EQ(value->maximumValue().toDouble(), 100);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 0.5);
    level = 7;
    EXPECT_EQ(value->currentValue().toDouble(), 7);
    EXPECT_EQ(accessible->text(QAccessible::Value), "7 %");
    // Within range passes through; 250 lands on the maximum of 100 and -30 on the minimum of -10.
    for (const auto& [asked, set] : {std::pair{55.0, 55.0}, {250.0, 100.0}, {-30.0, -10.0}}) {
        value->setCurrentValue(asked);
        EXPECT_EQ(level, set) << asked;
    }
}

// A widget never passed to ExposeValue still gets an interface from Qt, but one with no value
// interface.
TEST(AccessibleValue, LeavesOtherWidgetsToQt) {
    InstallAccessibleValues();
    QWidget plain;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&plain);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->valueInterface(), nullptr);
}

} // namespace
} // namespace tovrik
