// F10 opens a window's menu bar, as on other desktops.
#pragma once

class QMenuBar;

namespace tovrik {

// While the menu bar's window is active, F10 opens its first menu; the arrow
// keys then reach every command.
void OpenMenuBarOnF10(QMenuBar& menuBar);

} // namespace tovrik
