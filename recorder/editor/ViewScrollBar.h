// The editor's scroll bar: a click in the trough moves by its page step (ten
// columns of the view), while the thumb shows the visible part of the
// document. Used by TFormEdit.
#pragma once

#include <QScrollBar>

class QStyleOptionSlider;

namespace tovrik {

// Qt's scroll bar takes its page step both for the thumb's length and for
// the jump of a trough click; this one keeps a visible page of its own for
// the thumb.
class ViewScrollBar : public QScrollBar {
public:
    explicit ViewScrollBar(QWidget* parent);

    // The part of the range the view shows, in scroll units.
    void SetVisiblePage(int page);
    int VisiblePage() const { return visiblePage_; }
    // The style option the bar is painted and hit-tested with.
    QStyleOptionSlider StyleOption() const;

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;

private:
    int visiblePage_ = 0;
};

} // namespace tovrik
