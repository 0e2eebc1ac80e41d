// Colour and font helpers for pixel-exact drawing. Used by the recorder's and
// the editor's drawings and the colour picker.
#pragma once

#include "recorder/core/global.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

class QFont;
class QPainter;

namespace tovrik {

// Pixel-exact drawing shared by the recorder's and the editor's pictures.

// A colour of the shared state as Qt's colour.
QColor ToQColor(const Rgb& color);
// Colour bytes taken modulo 256.
QColor WrappedRgb(int red, int green, int blue);
// The window colour with `amount` added to each component, modulo 256.
QColor ShiftedColor(const Rgb& color, int amount);
// Line `line` of a bevel of `lines` lines: the outermost has the window
// colour, each line further in is one step darker.
QColor BevelShade(const SharedState& state, int line, int lines);

// The 11-pixel window font of a family, drawn without smoothing.
QFont PixelFont(const QString& family);
// Turns off the painter's smoothing of shapes and text.
void PreparePixelPainter(QPainter& painter);

// A picture of width x height logical pixels at a device pixel ratio: it
// holds the device pixels the ratio needs, and a painter on it takes logical
// coordinates, so drawings stay crisp on a scaled screen.
QImage ScaledPicture(int width, int height, qreal ratio,
                     QImage::Format format = QImage::Format_RGB32);
// The size of a picture in logical pixels.
QSize LogicalSize(const QImage& picture);

// What a resized picture keeps of the one it replaces.
enum class OldPicture { Drop, Keep };
// Gives a picture of ScaledPicture a new logical size (negative sizes count
// as 0) at a device pixel ratio, unless it has both already. The new picture
// is filled with `background`; with OldPicture::Keep, what fits of the old
// one is drawn over it at its top-left corner while the ratio stays.
void ResizePicture(QImage& picture, int width, int height, qreal ratio, const QColor& background,
                   OldPicture old = OldPicture::Drop);

// A horizontal or vertical line from (x1, y1) towards (x2, y2); the end
// point is not drawn.
void Line(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color);
// A filled rectangle covering x1..x2-1 and y1..y2-1, outline included.
void FilledRectangle(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color);
// Text with its top-left corner at (x, y) and no background.
void Text(QPainter& painter, int x, int y, const QString& text);

} // namespace tovrik
