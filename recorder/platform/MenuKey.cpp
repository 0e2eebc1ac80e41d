// F10 opens a window's menu bar, as on other desktops.
#include "recorder/platform/MenuKey.h"

#include <QMenuBar>
#include <QShortcut>

namespace tovrik {

void OpenMenuBarOnF10(QMenuBar& menuBar) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F10), menuBar.window());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &menuBar, [&menuBar] {
        const QList<QAction*> menus = menuBar.actions();
        if (!menus.isEmpty())
            menuBar.setActiveAction(menus.first());
    });
}

} // namespace tovrik
