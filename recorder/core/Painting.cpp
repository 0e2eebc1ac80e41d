/*
 * Turns shared-state colours into Qt colours and draws pixel-exact shapes and text. Pictures are
 * sized in logical pixels at a device pixel ratio: ScaledPicture rounds the device size up and
 * LogicalSize rounds it back down, so a picture's logical size is recovered exactly. Line,
 * FilledRectangle and Text fill whole pixels with the end point excluded.
 */
#include "recorder/core/Painting.h"

#include <QFont>
#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <cmath>

namespace tovrik {

QColor ToQColor(const Rgb& color) {
    return QColor(color.Red, color.Green, color.Blue);
}

QColor WrappedRgb(int red, int green, int blue) {
    return QColor(red & 0xFF, green & 0xFF, blue & 0xFF);
}

QColor ShiftedColor(const Rgb& color, int amount) {
    return WrappedRgb(color.Red + amount, color.Green + amount, color.Blue + amount);
}

QColor BevelShade(const SharedState& state, int line, int lines) {
    return ShiftedColor(state.WindowColor, (line - lines) * state.BevelStep);
}

QFont PixelFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void PreparePixelPainter(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
}

QImage ScaledPicture(int width, int height, qreal ratio, QImage::Format format) {
    // With ratio 1.5, width 7 gives 10.5 and so 11 device pixels; the small epsilon keeps an exact
    // product such as 2 * 1.5 from rounding up past 3.
    const auto device = [ratio](int logical) {
        return static_cast<int>(std::ceil(std::max(logical, 0) * ratio - 1e-6));
    };
    QImage picture(device(width), device(height), format);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QSize LogicalSize(const QImage& picture) {
    // The device size was rounded up, so the logical size is the whole part.
    const qreal ratio = picture.devicePixelRatio();
    const auto logical = [ratio](int device) {
        // 11 device pixels at ratio 1.5 give 7.33, so 7 logical pixels, the width ScaledPicture
        // was given.
        return static_cast<int>(std::floor(device / ratio + 1e-6));
    };
    return {logical(picture.width()), logical(picture.height())};
}

void ResizePicture(QImage& picture, int width, int height, qreal ratio, const QColor& background,
                   OldPicture old) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // A picture of another format, such as a null one, is rebuilt even at the right size.
    if (LogicalSize(picture) == QSize(width, height) && picture.devicePixelRatio() == ratio &&
        picture.format() == QImage::Format_RGB32) {
        return;
    }
    QImage resized = ScaledPicture(width, height, ratio);
    resized.fill(background);
    if (old == OldPicture::Keep && !picture.isNull() && !resized.isNull() &&
        picture.devicePixelRatio() == ratio) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, picture);
    }
    picture = resized;
}

// Drawn as a one-pixel rectangle so that exactly these pixels are covered.
void Line(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    // A zero-length line draws nothing; from x 5 to x 2 it covers x 3 to 5, leaving out the end
    // point.
    if (x1 == x2) {
        if (y2 > y1)
            painter.fillRect(x1, y1, 1, y2 - y1, color);
        else if (y2 < y1)
            painter.fillRect(x1, y2 + 1, 1, y1 - y2, color);
    } else if (x2 > x1) {
        painter.fillRect(x1, y1, x2 - x1, 1, color);
    } else {
        painter.fillRect(x2 + 1, y1, x1 - x2, 1, color);
    }
}

void FilledRectangle(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    if (x2 > x1 && y2 > y1)
        painter.fillRect(x1, y1, x2 - x1, y2 - y1, color);
}

void Text(QPainter& painter, int x, int y, const QString& text) {
    // drawText places text on its baseline, so adding the ascent makes y the top edge.
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
}

} // namespace tovrik
