/*
 * Draws the level icons shown while the window is minimised: a sky-blue square with a dark track
 * and a column lit from the bottom, rising in 16 steps with the index. The last index instead
 * renders the program's icon from its PNG resources. MakeLevelIcons makes one icon per level at
 * pixel ratio 1, adds a second picture when the window's ratio differs, and appends the program's
 * icon.
 */
#include "recorder/capture/LevelIcons.h"

#include "recorder/core/Painting.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace tovrik {

namespace {

const QColor SkyBlue{135, 206, 235};
const QColor TrackColor{40, 60, 90};
constexpr int LevelSteps = 16;

// The column: x 9..22, rows 3..28 (26 rows), filled from the bottom.
constexpr int ColumnLeft = 9;
constexpr int ColumnWidth = 14;
constexpr int ColumnTop = 3;
constexpr int ColumnHeight = 26;

// Green in the lower part, yellow towards the top, red at the top.
QColor RowColor(int rowFromBottom) {
    // With 26 rows, rows 0..14 are green (26*6/10 = 15), rows 15..21 yellow (26*85/100 = 22), and
    // rows 22..25 red.
    if (rowFromBottom < ColumnHeight * 6 / 10) {
        return QColor(0, 200, 0);
    }
    if (rowFromBottom < ColumnHeight * 85 / 100) {
        return QColor(240, 220, 0);
    }
    return QColor(230, 0, 0);
}

void DrawLevelColumn(QPainter& painter, int level) {
    // One pixel wider on each side, so the track frames the column and darkens its unlit rows.
    painter.fillRect(ColumnLeft - 1, ColumnTop - 1, ColumnWidth + 2, ColumnHeight + 2, TrackColor);
    // Level 8 lights 8*26/16 = 13 rows; level 16 lights all 26.
    const int litRows = level * ColumnHeight / LevelSteps;
    const int bottomRow = ColumnTop + ColumnHeight - 1;
    for (int row = 0; row < litRows; ++row) {
        painter.fillRect(ColumnLeft, bottomRow - row, ColumnWidth, 1, RowColor(row));
    }
}

} // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tovrik-recorder-%1.png").arg(size), QSize(size, size));
    return icon;
}

QImage LevelIconImage(int index, qreal pixelRatio) {
    if (index == ApplicationIconIndex)
        return ApplicationIcon()
            .pixmap(QSize(LevelIconSize, LevelIconSize), pixelRatio)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    QImage image = ScaledPicture(LevelIconSize, LevelIconSize, pixelRatio, QImage::Format_ARGB32);
    image.fill(SkyBlue);
    QPainter painter(&image);
    // An index outside 0..16 draws as the nearest end step.
    DrawLevelColumn(painter, std::clamp(index, 0, LevelSteps));
    return image;
}

std::vector<QIcon> MakeLevelIcons(qreal pixelRatio) {
    std::vector<QIcon> icons;
    icons.reserve(LevelIconCount);
    for (int index = 0; index < ApplicationIconIndex; ++index) {
        // The base picture is at pixel ratio 1.
        QIcon& icon = icons.emplace_back(QPixmap::fromImage(LevelIconImage(index)));
        if (pixelRatio != 1.0)
            icon.addPixmap(QPixmap::fromImage(LevelIconImage(index, pixelRatio)));
    }
    icons.push_back(ApplicationIcon());
    return icons;
}

} // namespace tovrik
