/*
 * Paints the picture in 401 by 193 design coordinates scaled to the requested size, unevenly when
 * the aspect differs. The sky gradient is drawn first, then the loudspeaker, its arcs and the
 * waveform, each over the last.
 */
#include "board/BoardPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovrik {

namespace {

constexpr QSizeF DesignSize(401.0, 193.0);

void DrawLoudspeaker(QPainter& painter) {
    painter.setPen(QPen(QColor(90, 50, 10), 2));
    painter.setBrush(QColor(240, 160, 48));
    painter.drawRect(QRectF(56, 78, 34, 38));
    const QPolygonF cone{{QPointF(90, 78), QPointF(132, 44), QPointF(132, 150), QPointF(90, 116)}};
    painter.drawPolygon(cone);
}

void DrawWaveArcs(QPainter& painter) {
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 3; ++ring) {
        const double radius = 32.0 + 24.0 * ring;
        painter.setPen(
            QPen(QColor(250, 250, 235, 230 - 50 * ring), 6, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree: the arc starts at -45 and spans 90 degrees,
        // opening rightwards around the cone's mouth at (132, 97). The three rings have radii 32,
        // 56 and 80 and alpha 230, 180 and 130.
        painter.drawArc(QRectF(132 - radius, 97 - radius, 2 * radius, 2 * radius), -45 * 16,
                        90 * 16);
    }
}

// A tone burst that fades out towards the right edge.
void DrawWaveform(QPainter& painter) {
    QPainterPath path(QPointF(230, 97));
    for (int x = 230; x <= 385; ++x) {
        const double t = (x - 230) / 155.0;
        // The envelope rises over the first sixth of the width and then falls to zero at x = 385.
        // At t = 0.5, for example, it is 44 * 0.5 * 1 = 22.
        const double envelope = 44.0 * (1.0 - t) * std::min(1.0, 6 * t);
        path.lineTo(x, 97 - envelope * std::sin(t * 7 * 2 * std::numbers::pi));
    }
    painter.setPen(QPen(QColor(120, 230, 160), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

} // namespace

QImage DrawBoardPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / DesignSize.width(), size.height() / DesignSize.height());

    QLinearGradient sky(0, 0, 0, DesignSize.height());
    sky.setColorAt(0.0, QColor(16, 32, 86));
    sky.setColorAt(1.0, QColor(24, 104, 136));
    painter.fillRect(QRectF(QPointF(0, 0), DesignSize), sky);

    DrawLoudspeaker(painter);
    DrawWaveArcs(painter);
    DrawWaveform(painter);
    return image;
}

} // namespace tovrik
