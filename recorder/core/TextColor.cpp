/*
 * Copies the widget's palette, changes only its window-text colour and sets the copy back on the
 * widget.
 */
#include "recorder/core/TextColor.h"

#include <QPalette>
#include <QWidget>

namespace tovrik {

void SetTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

} // namespace tovrik
