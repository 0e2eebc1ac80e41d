// Compares a picture drawn at a device pixel ratio with the same picture drawn
// at 100 %. Used by the drawing tests of the recorder and the editor.
#pragma once

#include <QImage>
#include <QRect>

#include <string>

namespace tovrik {

// Empty when, within `area` (logical pixels), every pixel of `logical` fills
// its whole block of `scaled`: device pixels round(x * ratio) up to
// round((x + 1) * ratio), the ratio being `scaled`'s; otherwise where and how
// the first one differs.
std::string BlockMismatch(const QImage& logical, const QImage& scaled, const QRect& area);

// Whether some block of `scaled` within `area` holds more than one colour:
// the picture there has detail finer than a logical pixel.
bool HasDetailFinerThanLogicalPixels(const QImage& scaled, const QRect& area);

} // namespace tovrik
