// The accessibility interface of a widget with a ShownValue: Qt's widget
// interface with the value interface added.
#include "recorder/platform/AccessibleValue.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tovrik {
namespace {

// Kept as a child of the widget, where the factory finds it.
class ValueSource : public QObject {
public:
    // The widget becomes the parent, so the value is destroyed with the widget and is found among
    // its children.
    ValueSource(ShownValue value, QWidget* widget) : QObject(widget), Value(std::move(value)) {
        setObjectName(QStringLiteral("ShownValue"));
    }
    ShownValue Value;
};

// Only direct children are searched and the first match is returned, or null when the widget has
// none; both the factory and ExposeValue rely on this lookup.
ValueSource* SourceOf(QObject* object) {
    for (QObject* child : object->children())
        if (auto* source = dynamic_cast<ValueSource*>(child))
            return source;
    return nullptr;
}

class ValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The role is read once, when Qt creates the interface, so later changes to Role do not reach
    // an interface that already exists.
    ValueAccessible(QWidget* widget, const ValueSource& source)
        : QAccessibleWidget(widget, source.Value.Role), value_(source.Value) {}

    // Screen readers reach the value through this cast; every other interface type comes from the
    // widget interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Only the Value text comes from Text, when it is set; the name, description and other texts
    // stay Qt's.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value && value_.Text)
            return value_.Text();
        return QAccessibleWidget::text(t);
    }

    // Without a Current function the value reads as 0.
    QVariant currentValue() const override { return value_.Current ? value_.Current() : 0.0; }
    // A request outside the range is clamped first; with the range 0..100, a request of 150 calls
    // Set with 100. Without a setter the request is ignored.
    void setCurrentValue(const QVariant& value) override {
        if (value_.Set)
            value_.Set(std::clamp(value.toDouble(), value_.Minimum, value_.Maximum));
    }
    QVariant maximumValue() const override { return value_.Maximum; }
    QVariant minimumValue() const override { return value_.Minimum; }
    QVariant minimumStepSize() const override { return value_.Step; }

private:
    // This refers to the Value inside the ValueSource, so a later ExposeValue on the same widget
    // changes what this interface reports.
    const ShownValue& value_;
};

// Returning null for non-widgets and for widgets without a ValueSource leaves them to Qt's other
// factories.
QAccessibleInterface* ValueFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const ValueSource* source = widget ? SourceOf(widget) : nullptr;
    return source ? new ValueAccessible(widget, *source) : nullptr;
}

} // namespace

void InstallAccessibleValues() {
    // Removing the factory first keeps a second call from installing it twice.
    QAccessible::removeFactory(ValueFactory);
    QAccessible::installFactory(ValueFactory);
}

// An existing source is reused, so a widget never holds more than one value.
void ExposeValue(QWidget& widget, ShownValue value) {
    if (ValueSource* source = SourceOf(&widget))
        source->Value = std::move(value);
    else
        new ValueSource(std::move(value), &widget);
}

void NameForScreenReaders(QWidget& widget, const QString& name) {
    widget.setAccessibleName(name);
    // The description is copied from the tooltip now; later tooltip changes are not followed.
    widget.setAccessibleDescription(widget.toolTip());
}

} // namespace tovrik
