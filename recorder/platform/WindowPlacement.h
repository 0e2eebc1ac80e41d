// Where a window opens, and room for its title in the window manager's title bar.
#pragma once

#include <QString>

class QWidget;

namespace tovrik {

// The width `window` needs for the window manager to show `title` whole
// beside its icon and buttons, at most the width of the window's screen.
int WidthForWholeTitle(const QWidget& window, const QString& title);

// Moves `window` so that it opens centred on its screen's free area.
void CentreOnScreen(QWidget& window);

// Moves `window` so that its frame opens centred on the frame of `owner`.
// Before the window manager has framed `window`, its frame is taken to be
// as thick as the owner's.
void CentreOnWindow(QWidget& window, const QWidget& owner);

} // namespace tovrik
