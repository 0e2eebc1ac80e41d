#include "recorder/editor/ViewScrollBar.h"

#include <QStyleOptionSlider>

namespace tovrik {

ViewScrollBar::ViewScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

void ViewScrollBar::SetVisiblePage(int page) {
    if (page == visiblePage_)
        return;
    visiblePage_ = page;
    update();
}

QStyleOptionSlider ViewScrollBar::StyleOption() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return option;
}

void ViewScrollBar::initStyleOption(QStyleOptionSlider* option) const {
    QScrollBar::initStyleOption(option);
    // The style sizes the thumb from the option's page step alone.
    option->pageStep = visiblePage_;
}

} // namespace tovrik
