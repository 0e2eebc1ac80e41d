// The board window's decorative picture, drawn in code. Used by TForm1 (Unit1).
#pragma once

#include <QImage>
#include <QSize>

namespace tovrik {

// The board's decorative picture: a loudspeaker sending sound waves across a
// blue night sky, scaled to size (designed for 401 x 193).
QImage DrawBoardPicture(QSize size);

} // namespace tovrik
