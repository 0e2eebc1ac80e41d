// The focus frame: one frame widget per window, moved to the focus widget.
#include "recorder/platform/FocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace tovrik {
namespace {

// SetFocusArea stores the rectangle under this property, in the widget's own coordinates.
constexpr const char* FocusAreaProperty = "tovrikFocusArea";
constexpr int Thickness = 3;

// Without the property, the frame surrounds the whole widget.
QRect FocusAreaOf(const QWidget& widget) {
    const QVariant area = widget.property(FocusAreaProperty);
    return area.isValid() ? area.toRect() : widget.rect();
}

// Drawn over the window, where the focus widget is; it never takes the mouse
// and its mask keeps it to the band it paints.
class FrameOverlay : public QWidget {
public:
    // Because the overlay never takes focus, it can never become the focus widget and frame
    // itself.
    explicit FrameOverlay(QWidget* window) : QWidget(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("FocusFrame"));
    }

    // The filter moves from the old target to the new one, so only the current target's events
    // move the frame; a null target hides it.
    void Surround(QWidget* target) {
        if (target_)
            target_->removeEventFilter(this);
        target_ = target;
        if (target_)
            target_->installEventFilter(this);
        Follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        // A property change covers SetFocusArea called while the widget already has the frame.
        case QEvent::DynamicPropertyChange:
            Follow();
            break;
        default:
            break;
        }
        // The events are only watched and still reach the target.
        return QWidget::eventFilter(watched, event);
    }

    // The paint fills the whole rectangle, but the mask keeps only the band: a white outer line
    // with black inside.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect band = rect();
        painter.fillRect(band, Qt::white);
        painter.fillRect(band.adjusted(1, 1, -1, -1), QColor(0, 0, 0));
    }

private:
    // With a 100x20 area at (10,10), the frame spans (8,8) to 104x24, clipped to the window. The
    // mask removes the inner 98x18, leaving a 3-pixel band: 2 pixels outside the area and 1 over
    // its edge.
    void Follow() {
        if (!target_ || !target_->isVisible()) {
            hide();
            return;
        }
        const QRect area = FocusAreaOf(*target_);
        const QPoint topLeft = target_->mapTo(parentWidget(), area.topLeft());
        const QRect place =
            QRect(topLeft, area.size())
                .adjusted(-Thickness + 1, -Thickness + 1, Thickness - 1, Thickness - 1)
                .intersected(parentWidget()->rect());
        setGeometry(place);
        const QRect inner(QPoint(0, 0), place.size());
        setMask(QRegion(inner) -
                QRegion(inner.adjusted(Thickness, Thickness, -Thickness, -Thickness)));
        // Raising the overlay keeps it above sibling widgets created after it.
        raise();
        show();
    }

    // A QPointer turns null if the target is destroyed, so Follow hides the frame instead of
    // reading freed memory.
    QPointer<QWidget> target_;
};

// Each window gets one overlay, created the first time it is needed.
FrameOverlay* OverlayOf(QWidget* window) {
    for (QObject* child : window->children())
        if (auto* overlay = dynamic_cast<FrameOverlay*>(child))
            return overlay;
    return new FrameOverlay(window);
}

} // namespace

void ShowFocusFrames() {
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        // When focus leaves a window, that window's frame is released. A window that had focus
        // itself is skipped, so no overlay is created just to be hidden.
        if (old && old->window() != (now ? now->window() : nullptr))
            if (QWidget* window = old->window(); window != old)
                OverlayOf(window)->Surround(nullptr);
        // When the window itself or nothing takes focus, no frame is moved.
        if (!now || now->isWindow())
            return;
        OverlayOf(now->window())->Surround(now);
    });
}

void SetFocusArea(QWidget& widget, const QRect& area) {
    widget.setProperty(FocusAreaProperty, area);
}

} // namespace tovrik
