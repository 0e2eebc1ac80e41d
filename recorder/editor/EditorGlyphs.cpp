/*
 * Draws the editor's tool icons, its two position markers and the parts of its volume slider into
 * transparent pixmaps with QPainter, so no image files are needed. MakeToolGlyph makes a 16 × 16
 * antialiased pixmap and passes the painter to DrawGlyph. DrawGlyph switches on the ToolGlyph
 * value and combines small helpers (page, wave, arrow, ramp, play triangle), each of which sets
 * its own pen and brush before drawing. Marker builds both marker triangles the same way. The
 * volume track and handle take their size from the caller and are drawn without antialiasing.
 */
#include "recorder/editor/EditorGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tovrik {
namespace {

// Side of every tool icon and marker pixmap. The helpers below use fixed coordinates inside 0..16,
// so changing this value alone does not rescale what they draw.
constexpr int GlyphSize = 16;
const QColor Ink{30, 40, 90};
const QColor Wave{0, 110, 0};
const QColor Accent{200, 40, 40};
const QColor MixerKnob{80, 200, 80};

// A white sheet outlined in Ink, drawn under the wave strokes of Copy and Paste.
void DrawPage(QPainter& p, const QRectF& page) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Qt::white);
    p.drawRect(page);
}

// A zigzag of 8 segments from (left, middle) to right. Odd points go up by height and even points
// go down, and every third point uses half the height. For example, i = 3 gives middle − height ×
// 0.5, and i = 4 gives middle + height.
void DrawWave(QPainter& p, qreal left, qreal right, qreal middle, qreal height) {
    QPainterPath path;
    path.moveTo(left, middle);
    // Dividing by 8 makes the eighth point land exactly on right. For Copy, (13.5 − 6.5) / 8 gives
    // a step of 0.875.
    const qreal step = (right - left) / 8;
    for (int i = 1; i <= 8; ++i)
        path.lineTo(left + i * step, middle + ((i % 2) ? -height : height) * (i % 3 ? 1 : 0.5));
    p.setPen(QPen(Wave, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A curved arrow. With left set (Undo), the curve rises from the lower right and the head points
// to the top left; otherwise the drawing is mirrored about x = 8.
void DrawArrow(QPainter& p, bool left) {
    QPainterPath path;
    if (left) {
        path.moveTo(13, 12);
        path.cubicTo(13, 5, 8, 4, 4, 7);
    } else {
        path.moveTo(3, 12);
        path.cubicTo(3, 5, 8, 4, 12, 7);
    }
    p.setPen(QPen(Ink, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QPolygonF head =
        left ? QPolygonF({{2, 4}, {7, 4}, {4, 10}}) : QPolygonF({{14, 4}, {9, 4}, {12, 10}});
    // The head is only filled, so its outline does not take on the arrow's 1.8-wide pen.
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawPolygon(head);
}

// The rising ramp has its tall side on the right (fade in); the falling one has its tall side on
// the left.
void DrawRamp(QPainter& p, bool rising) {
    const QPolygonF ramp =
        rising ? QPolygonF({{1, 14}, {15, 2}, {15, 14}}) : QPolygonF({{1, 2}, {15, 14}, {1, 14}});
    p.setPen(QPen(Wave, 1));
    p.setBrush(QColor(120, 200, 120));
    p.drawPolygon(ramp);
}

// A right-pointing triangle with no outline. PlayAll and PlaySelection share it and differ only in
// colour.
void DrawPlay(QPainter& p, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({{4, 2}, {14, 8}, {4, 14}}));
}

void DrawGlyph(QPainter& p, ToolGlyph glyph) {
    switch (glyph) {
    case ToolGlyph::SaveAll:
    case ToolGlyph::SaveSelection:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(70, 90, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        // Both save glyphs draw the lower label. The selection variant fills it green; the
        // whole-document variant keeps the white brush left from the upper label.
        if (glyph == ToolGlyph::SaveSelection) {
            p.setBrush(QColor(80, 200, 80));
            p.drawRect(QRectF(4.5, 9.5, 7, 5));
        } else {
            p.drawRect(QRectF(4.5, 9.5, 7, 5));
        }
        break;
    case ToolGlyph::Settings:
        p.setPen(QPen(Ink, 1.5));
        // Three slider rails, with knobs placed at different x along them.
        for (int y : {4, 8, 12})
            p.drawLine(2, y, 14, y);
        p.setBrush(Accent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(5, 4), 2, 2);
        p.drawEllipse(QPointF(11, 8), 2, 2);
        p.drawEllipse(QPointF(7, 12), 2, 2);
        break;
    case ToolGlyph::Explorer:
        p.setPen(QPen(QColor(140, 100, 20), 1));
        p.setBrush(QColor(240, 200, 80));
        // A folder outline whose raised tab runs from x 1.5 to 8.
        p.drawPolygon(
            QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {8, 5.5}, {14.5, 5.5}, {14.5, 13.5}, {1.5, 13.5}}));
        break;
    case ToolGlyph::Undo:
    case ToolGlyph::Redo:
        // Undo passes true and gets the left-pointing arrow; Redo gets the mirror image.
        DrawArrow(p, glyph == ToolGlyph::Undo);
        break;
    case ToolGlyph::Cut:
        p.setPen(QPen(Ink, 1.5));
        p.drawLine(4, 1, 11, 10);
        p.drawLine(12, 1, 5, 10);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4, 12.5), 2.5, 2.5);
        p.drawEllipse(QPointF(12, 12.5), 2.5, 2.5);
        break;
    case ToolGlyph::Copy:
        DrawPage(p, QRectF(1.5, 1.5, 9, 10));
        DrawPage(p, QRectF(5.5, 4.5, 9, 10));
        DrawWave(p, 6.5, 13.5, 9.5, 2);
        break;
    case ToolGlyph::Paste:
        p.setPen(QPen(QColor(110, 70, 20), 1));
        p.setBrush(QColor(190, 140, 70));
        p.drawRect(QRectF(2.5, 2.5, 11, 12));
        DrawPage(p, QRectF(5.5, 5.5, 9, 9));
        DrawWave(p, 6.5, 13.5, 10, 2);
        break;
    case ToolGlyph::Delete:
        p.setPen(QPen(Accent, 2.2));
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
        break;
    case ToolGlyph::FadeIn:
    case ToolGlyph::FadeOut:
        DrawRamp(p, glyph == ToolGlyph::FadeIn);
        break;
    case ToolGlyph::Amplify:
        p.setPen(QPen(Ink, 2));
        p.drawLine(4, 1, 4, 9);
        p.drawLine(0, 5, 8, 5);
        p.drawLine(9, 12, 15, 12);
        DrawWave(p, 1, 15, 12, 3);
        break;
    case ToolGlyph::Normalize:
        // The dashed lines at rows 2 and 14 mark the level that the wave below nearly reaches.
        p.setPen(QPen(Accent, 1, Qt::DashLine));
        p.drawLine(0, 2, 16, 2);
        p.drawLine(0, 14, 16, 14);
        // Height 5.5 around row 8 puts the peaks at rows 2.5 and 13.5, just inside the dashed
        // lines.
        DrawWave(p, 1, 15, 8, 5.5);
        break;
    case ToolGlyph::Silence:
        DrawWave(p, 1, 5, 8, 4);
        p.setPen(QPen(Wave, 1.2));
        p.drawLine(5, 8, 11, 8);
        DrawWave(p, 11, 15, 8, 4);
        p.setPen(QPen(Accent, 1.5));
        p.drawLine(8, 3, 8, 13);
        break;
    case ToolGlyph::PlayAll:
        DrawPlay(p, QColor(0, 140, 0));
        break;
    case ToolGlyph::PlaySelection:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 80, 110));
        // The dark square sits behind the green triangle to set it apart from PlayAll.
        p.drawRect(QRectF(1, 1, 14, 14));
        DrawPlay(p, QColor(80, 220, 80));
        break;
    case ToolGlyph::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(Ink);
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    case ToolGlyph::Mixer:
        // Three upright faders at different settings.
        p.setPen(QPen(Ink, 1.5));
        // Three vertical fader tracks run the full height.
        for (qreal x : {3.0, 8.0, 13.0})
            p.drawLine(QPointF(x, 1), QPointF(x, 15));
        p.setPen(QPen(Ink, 1));
        p.setBrush(MixerKnob);
        // Each knob sits at a different height on its track: rows 9.5, 3.5 and 6.5.
        p.drawRect(QRectF(1.5, 9.5, 3, 3));
        p.drawRect(QRectF(6.5, 3.5, 3, 3));
        p.drawRect(QRectF(11.5, 6.5, 3, 3));
        break;
    }
}

// A new QPixmap's contents are undefined, so it is filled with transparent before anything is
// drawn on it.
QPixmap Transparent(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// pointingDown puts the tip at the bottom centre (8, 14); otherwise the tip is at the top centre
// (8, 2). Both get a black 1-pixel outline.
QPixmap Marker(bool pointingDown, const QColor& color) {
    QPixmap pixmap = Transparent(GlyphSize, GlyphSize);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color);
    const QPolygonF shape = pointingDown ? QPolygonF({{2, 1}, {14, 1}, {8, 14}})
                                         : QPolygonF({{8, 2}, {14, 15}, {2, 15}});
    p.drawPolygon(shape);
    return pixmap;
}

} // namespace

QIcon MakeToolGlyph(ToolGlyph glyph) {
    QPixmap pixmap = Transparent(GlyphSize, GlyphSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawGlyph(painter, glyph);
    // Painting is ended before the pixmap goes into the QIcon, so the icon receives the finished
    // drawing.
    painter.end();
    return QIcon(pixmap);
}

QPixmap MakePointMarker() {
    return Marker(true, QColor(100, 100, 255));
}

QPixmap MakePlayMarker() {
    return Marker(false, QColor(121, 255, 121));
}

// A groove of three rows around height / 2: grey one row above, white one row below and the
// darkest row in the middle, shortened by a pixel at each end. For example, height 10 gives rows
// 4, 5 and 6.
QPixmap MakeVolumeTrack(int width, int height) {
    QPixmap pixmap = Transparent(width, height);
    QPainter p(&pixmap);
    const int middle = height / 2;
    p.setPen(QColor(90, 90, 90));
    p.drawLine(0, middle - 1, width - 1, middle - 1);
    p.setPen(Qt::white);
    p.drawLine(0, middle + 1, width - 1, middle + 1);
    p.setPen(QColor(40, 40, 40));
    p.drawLine(1, middle, width - 2, middle);
    return pixmap;
}

// A rectangle whose bottom narrows to a point at the centre. Width 9 and height 20 give the
// corners (0,0), (8,0), (8,15), (4,19) and (0,15).
QPixmap MakeVolumeHandle(int width, int height) {
    QPixmap pixmap = Transparent(width, height);
    QPainter p(&pixmap);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(225, 225, 225));
    p.drawPolygon(QPolygon({{0, 0},
                            {width - 1, 0},
                            {width - 1, height - 5},
                            {width / 2, height - 1},
                            {0, height - 5}}));
    return pixmap;
}

} // namespace tovrik
