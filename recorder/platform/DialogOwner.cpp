// Ownership of the program's windows for the window manager's stacking.
#include "recorder/platform/DialogOwner.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tovrik {

namespace {

// Dialogs and ordinary windows; menus, tool tips and the like are placed by
// Qt itself and are never stacked by the window manager.
bool IsManagedWindow(const QWidget& widget) {
    if (!widget.isWindow())
        return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

} // namespace

DialogOwner::DialogOwner(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

QWidget* DialogOwner::ActiveOwner(const QWidget* shown) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == shown || !modal->isVisible())
        return nullptr;
    return modal->window();
}

void DialogOwner::OwnWindow(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    QWidget* owner = ActiveOwner(&window);
    if (!owner && window.parentWidget())
        owner = window.parentWidget()->window();
    // A window shown again after the modal window closed goes back to its own
    // parent rather than staying with a hidden owner.
    QWindow* ownerHandle = owner && owner != &window ? owner->windowHandle() : nullptr;
    if (handle->transientParent() != ownerHandle)
        handle->setTransientParent(ownerHandle);
}

bool DialogOwner::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends Show before it maps the window, so the window manager sees
    // the owner when it first places the window.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto& widget = static_cast<QWidget&>(*watched);
        if (IsManagedWindow(widget))
            OwnWindow(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovrik
