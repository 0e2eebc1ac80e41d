#pragma once

#include <QColor>

class QWidget;

namespace tovrik {

// Sets the colour a label or other widget draws its text in.
void SetTextColor(QWidget& widget, const QColor& color);

} // namespace tovrik
