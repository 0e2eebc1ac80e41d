// Ownership of the program's windows for the window manager's stacking.
#pragma once

#include <QObject>

class QWidget;

namespace tovrik {

// Makes every window the program shows while a modal window is open a
// transient of that modal window, whoever created it. A window manager stacks
// a transient above its owner and in the owner's layer, so a box opened while
// the always-on-top editor is open appears above the editor instead of below
// it. Windows shown while nothing is modal keep the owner Qt gives them.
class DialogOwner : public QObject {
public:
    // Watches the windows of the running application.
    explicit DialogOwner(QObject* parent = nullptr);

    // The modal window that owns what is shown now, other than `shown`; none
    // when no modal window is open.
    static QWidget* ActiveOwner(const QWidget* shown = nullptr);

    // Sets `window`'s transient owner as it is about to be shown.
    static void OwnWindow(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tovrik
