// Where a window opens, and room for its title in the window manager's title bar.
#include "recorder/platform/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tovrik {

namespace {

// A title bar holds the window's icon and up to three buttons besides the
// title, with some padding: about 112 pixels on common desktops.
constexpr int TitleBarDecorations = 112;

} // namespace

int WidthForWholeTitle(const QWidget& window, const QString& title) {
    // Title bars use a bold face of about the application's size; the
    // window's own font may be smaller.
    QFont font = QApplication::font();
    font.setBold(true);
    const int wanted = QFontMetrics(font).horizontalAdvance(title) + TitleBarDecorations;
    const QScreen* screen = window.screen();
    return screen ? std::min(wanted, screen->availableGeometry().width()) : wanted;
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace tovrik
