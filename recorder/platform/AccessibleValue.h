// Values that the program draws itself (meters, the time read-out, the
// editor's volume) made readable to screen readers through Qt's
// accessibility value interface. Used by the recorder and editor windows.
#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

namespace tovrik {

// What a control shows: its current value within a range, and that value as
// the control's text. A value that can be changed from a screen reader has
// a setter.
struct ShownValue {
    QAccessible::Role Role = QAccessible::Indicator;
    double Minimum = 0;
    double Maximum = 100;
    double Step = 1;
    std::function<double()> Current;
    std::function<QString()> Text;
    std::function<void(double)> Set;
};

// Serves ShownValue through the accessibility interfaces Qt makes for
// widgets. Once per program, before the first window is shown.
void InstallAccessibleValues();

// From now on screen readers read `value` from `widget`, a plain QWidget (Qt's
// own interfaces of its controls come first). Called right after the widget
// is made, before Qt has made its accessibility interface.
void ExposeValue(QWidget& widget, ShownValue value);

// An accessible name and description for a widget whose description is its
// hint (tooltip); the name alone when the hint is empty.
void NameForScreenReaders(QWidget& widget, const QString& name);

} // namespace tovrik
