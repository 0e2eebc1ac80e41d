/*
 * Maps scheme numbers to SchemeTable entries and builds the picker dialog. Scheme and
 * LoadSchemeColors turn a number outside 1..SchemeCount into scheme 1. TFormColors makes one
 * SchemeShape and one SchemeLabel per scheme, each holding lambdas that capture the dialog and the
 * scheme number k. Hovering or focusing a shape calls HighlightScheme(k). A press on a shape or
 * label, or Space/Enter on a shape, calls Pick(k), which stores k in the shared state and accepts
 * the dialog. Colours, highlight, focus and position are set again on every show from
 * state_.ColorScheme.
 */
#include "recorder/core/Colors.h"

#include "recorder/core/Painting.h"
#include "recorder/core/TextColor.h"
#include "recorder/platform/WindowPlacement.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace tovrik {

namespace {

const QColor HighlightColor{150, 255, 150};

constexpr int ClientWidth = 163;
constexpr int ClientHeight = 148;
constexpr int ShapeLeft = 6;
constexpr int ShapeWidth = 150;
constexpr int ShapeHeight = 24;
constexpr int FirstShapeTop = 10;
constexpr int ShapeSpacing = 26;
constexpr int LabelLeft = 60;
constexpr int LabelDrop = 4;

QColor EntryColor(const SchemeEntry& entry, int minus) {
    return WrappedRgb(entry.Red - minus, entry.Green - minus, entry.Blue - minus);
}

} // namespace

const SchemeEntry& Scheme(int number) {
    // Any number outside the range, such as 0 or 6, reads entry 0, so the index never leaves the
    // table.
    const bool known = number >= 1 && number <= SchemeCount;
    return SchemeTable[known ? number - 1 : 0];
}

void LoadSchemeColors(SharedState& state) {
    // The clamped number is written back, so the rest of the program sees only 1..SchemeCount.
    if (state.ColorScheme < 1 || state.ColorScheme > SchemeCount) {
        state.ColorScheme = 1;
    }
    const SchemeEntry& entry = Scheme(state.ColorScheme);
    state.WindowColor = {entry.Red, entry.Green, entry.Blue};
    state.BevelStep = entry.Step;
}

SchemeShape::SchemeShape(std::function<void()> hovered, std::function<void()> pressed,
                         QWidget* parent)
    : QWidget(parent), hovered_(std::move(hovered)), pressed_(std::move(pressed)) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // highlight nothing.
    setMouseTracking(true);
}

void SchemeShape::SetColors(const QColor& brush, const QColor& pen) {
    brush_ = brush;
    pen_ = pen;
    update();
}

void SchemeShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(pen_);
    painter.setBrush(brush_);
    // Corner radius a quarter of the shorter side, as a rounded-rectangle
    // shape control draws it.
    const qreal radius = std::min(width(), height()) / 4.0;
    // The half-pixel offset and the width and height less one keep the one-pixel pen inside the
    // widget. A 150 by 24 shape gets a radius of 6.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), radius, radius);
}

void SchemeShape::mouseMoveEvent(QMouseEvent*) {
    hovered_();
}

void SchemeShape::mousePressEvent(QMouseEvent*) {
    pressed_();
}

void SchemeShape::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    hovered_();
}

void SchemeShape::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressed_();
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        // The arrows walk the dialog's focus chain, and the shape that gains focus highlights its
        // own label through focusInEvent.
        focusNextChild();
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        focusPreviousChild();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

SchemeLabel::SchemeLabel(const QString& text, std::function<void()> pressed, QWidget* parent)
    : QLabel(text, parent), pressed_(std::move(pressed)) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    setFont(font);
    setAutoFillBackground(false);
    adjustSize();
}

void SchemeLabel::mousePressEvent(QMouseEvent*) {
    pressed_();
}

TFormColors::TFormColors(SharedState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state) {
    setWindowTitle(QStringLiteral("Available Colors"));
    // As wide as a window manager's title bar needs for the whole title
    // (163 pixels cut it to a few letters), the shapes centred in it.
    const int width = std::max(ClientWidth, WidthForWholeTitle(*this, windowTitle()));
    // The spare width is split evenly on both sides. A title that needs 203 pixels gives an inset
    // of 20; at 163 the inset is 0.
    const int inset = (width - ClientWidth) / 2;
    setFixedSize(width, ClientHeight);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setAutoFillBackground(true);

    for (int k = 1; k <= SchemeCount; ++k) {
        // Rows step 26 pixels from 10, so scheme 5's shape spans 114 to 138 inside the 148-pixel
        // client height.
        const int top = FirstShapeTop + (k - 1) * ShapeSpacing;
        auto* shape =
            new SchemeShape([this, k] { HighlightScheme(k); }, [this, k] { Pick(k); }, this);
        shape->setObjectName(QStringLiteral("Shape%1").arg(k));
        shape->setGeometry(inset + ShapeLeft, top, ShapeWidth, ShapeHeight);
        shape->setFocusPolicy(Qt::StrongFocus);
        shape->setAccessibleName(QStringLiteral("Color%1").arg(k));
        Shapes[k - 1] = shape;
    }
    // Created after the shapes so that they lie on top of them.
    for (int k = 1; k <= SchemeCount; ++k) {
        const int top = FirstShapeTop + (k - 1) * ShapeSpacing;
        auto* label = new SchemeLabel(
            QStringLiteral("Color%1").arg(k), [this, k] { Pick(k); }, this);
        label->setObjectName(QStringLiteral("Lab%1").arg(k));
        // The caption sits 60 pixels into its shape and 4 pixels below the shape's top, so it lies
        // inside the 24-pixel row.
        label->move(inset + LabelLeft, top + LabelDrop);
        Labels[k - 1] = label;
    }
}

void TFormColors::HighlightScheme(int k) {
    // Every label is reset first so that at most one stays highlighted; a k outside the range
    // leaves all of them black.
    for (SchemeLabel* label : Labels) {
        SetTextColor(*label, Qt::black);
    }
    if (k >= 1 && k <= SchemeCount) {
        SetTextColor(*Labels[k - 1], HighlightColor);
    }
}

void TFormColors::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormColors::FormShow() {
    for (int k = 1; k <= SchemeCount; ++k) {
        const SchemeEntry& entry = SchemeTable[k - 1];
        // The pen takes each channel less 30; scheme 1's {120, 140, 180} passes 90, 110 and 150.
        Shapes[k - 1]->SetColors(EntryColor(entry, 0), EntryColor(entry, 30));
    }
    HighlightScheme(state_.ColorScheme);
    // The keys start on the current scheme, which the focus highlights.
    if (state_.ColorScheme >= 1 && state_.ColorScheme <= SchemeCount)
        Shapes[state_.ColorScheme - 1]->setFocus();
    // The frame geometry includes the window frame, so the whole window, not just its client area,
    // is centred on the primary screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect placed = frameGeometry();
        placed.moveCenter(screen->availableGeometry().center());
        move(placed.topLeft());
    }
}

void TFormColors::Pick(int k) {
    state_.ColorScheme = k;
    accept();
}

} // namespace tovrik
