// A clearly visible frame around the control that has the keyboard focus,
// in every window of the application. Installed by the recorder's main
// window.
#pragma once

class QRect;
class QWidget;

namespace tovrik {

// From now on the control with the keyboard focus shows a two-colour frame
// (dark inside, white outside) that reads on every window colour, over its
// edge; the style's own focus mark is faint. A control that draws a part of
// itself as the focused area sets it with SetFocusArea.
void ShowFocusFrames();

// The part of `widget` (in its coordinates) that the focus frame surrounds;
// the whole widget unless set.
void SetFocusArea(QWidget& widget, const QRect& area);

} // namespace tovrik
