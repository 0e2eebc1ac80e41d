#include "recorder/editor/PlayCursor.h"

#include <QPainter>

namespace tovrik {

PlayCursor::PlayCursor(const QColor& dotColor, QWidget* parent)
    : QWidget(parent), dotColor_(dotColor) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayCursor::paintEvent(QPaintEvent*) {
    // Dots on the even rows from the top, white in between, in every column
    // the widget is wide.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (int y = 0; y < height(); y += 2) {
        painter.fillRect(0, y, width(), 1, dotColor_);
    }
}

} // namespace tovrik
