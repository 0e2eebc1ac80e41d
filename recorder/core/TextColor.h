// Setting a widget's text colour. Used by the recorder window and the core's
// dialogs.
#pragma once

#include <QColor>

class QWidget;

namespace tovrik {

// Sets the colour a label or other widget draws its text in.
void SetTextColor(QWidget& widget, const QColor& color);

} // namespace tovrik
