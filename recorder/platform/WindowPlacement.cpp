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

// How far a window's frame reaches beyond its client area on each side.
QMargins FrameMargins(const QWidget& window) {
    const QRect client = window.geometry();
    const QRect frame = window.frameGeometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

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

void CentreOnWindow(QWidget& window, const QWidget& owner) {
    // The window's own frame counts once the window manager has framed it;
    // while it maps, Qt may report a frame that does not hold the window.
    const QMargins own = FrameMargins(window);
    const bool framed =
        !own.isNull() && own.left() >= 0 && own.top() >= 0 && own.right() >= 0 && own.bottom() >= 0;
    const QMargins margins = framed ? own : FrameMargins(owner);
    const QSize frame = window.size().grownBy(margins);
    const QRect ownerFrame = owner.frameGeometry();
    const QPoint frameTopLeft(ownerFrame.left() + (ownerFrame.width() - frame.width()) / 2,
                              ownerFrame.top() + (ownerFrame.height() - frame.height()) / 2);
    // Placed by its client area: a move places the frame only once the
    // window manager has framed the window.
    window.setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), window.size()));
}

} // namespace tovrik
