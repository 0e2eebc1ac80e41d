// The window colour schemes and their picker TFormColors (unit Colors). Used by
// the recorder window; the editor draws with the colours they set.
#pragma once

#include "recorder/core/global.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

namespace tovrik {

// One window colour scheme: base colour and bevel step.
struct SchemeEntry {
    std::uint8_t Red;
    std::uint8_t Green;
    std::uint8_t Blue;
    std::uint8_t Step;
};

inline constexpr int SchemeCount = 5;

// The five fixed schemes; entry k - 1 is scheme k.
inline constexpr std::array<SchemeEntry, SchemeCount> SchemeTable{{
    {120, 140, 180, 6},
    {110, 160, 130, 6},
    {180, 125, 165, 6},
    {170, 160, 100, 6},
    {170, 170, 180, 6},
}};

// Scheme k; a number outside 1..SchemeCount gives scheme 1.
const SchemeEntry& Scheme(int number);

// Takes WindowColor and BevelStep from the scheme ColorScheme names. A
// ColorScheme outside 1..5 (a hand-edited settings file) becomes 1, so the
// picker highlights it and the settings file gets a valid number back.
void LoadSchemeColors(SharedState& state);

// A rounded rectangle standing for one scheme in the picker; reports mouse
// moves and presses on it.
class SchemeShape : public QWidget {
public:
    SchemeShape(std::function<void()> hovered, std::function<void()> pressed, QWidget* parent);
    void SetColors(const QColor& brush, const QColor& pen);
    QColor BrushColor() const { return brush_; }
    QColor PenColor() const { return pen_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // From the keyboard: the focus highlights the scheme as the pointer
    // does, Space or Enter picks it, the arrow keys go to the next one.
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> hovered_;
    std::function<void()> pressed_;
    QColor brush_;
    QColor pen_;
};

// A transparent caption over a scheme's shape; a press on it picks the scheme.
class SchemeLabel : public QLabel {
public:
    SchemeLabel(const QString& text, std::function<void()> pressed, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> pressed_;
};

// The colour-scheme picker: five shapes with their labels; hovering a shape
// highlights its label, a press on a shape or label sets ColorScheme and
// closes. Closing with the close box leaves ColorScheme as it was.
class TFormColors : public QDialog {
public:
    explicit TFormColors(SharedState& state, QWidget* parent = nullptr);

    // All labels black, then label k (1..5) light green.
    void HighlightScheme(int k);

    std::array<SchemeShape*, SchemeCount> Shapes{};
    std::array<SchemeLabel*, SchemeCount> Labels{};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Pick(int k);

    SharedState& state_;
};

} // namespace tovrik
