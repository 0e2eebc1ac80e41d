// The editor's play cursor: a one-pixel vertical line, dotted in its colour
// with white gaps. Used by TFormEdit.
#pragma once

#include <QColor>
#include <QWidget>

namespace tovrik {

class PlayCursor : public QWidget {
public:
    PlayCursor(const QColor& dotColor, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor dotColor_;
};

} // namespace tovrik
