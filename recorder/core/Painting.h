// Colour and font helpers for pixel-exact drawing. Used by the recorder's and
// the editor's drawings and the colour picker.
#pragma once

#include "recorder/core/global.h"

#include <QColor>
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

// A horizontal or vertical line from (x1, y1) towards (x2, y2); the end
// point is not drawn.
void Line(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color);
// A filled rectangle covering x1..x2-1 and y1..y2-1, outline included.
void FilledRectangle(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color);
// Text with its top-left corner at (x, y) and no background.
void Text(QPainter& painter, int x, int y, const QString& text);

} // namespace tovrik
