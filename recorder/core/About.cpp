#include "recorder/core/About.h"

#include "recorder/core/TextColor.h"
#include "recorder/platform/WindowPlacement.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>

namespace tovrik {
namespace {

QFont titleFont() {
    QFont font("Arial");
    font.setPixelSize(24);
    font.setBold(true);
    return font;
}

} // namespace

TFormAbout::TFormAbout(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setWindowTitle(QString::fromUtf8("关于 Tovrik Recorder"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(335, 237);

    // The silver copy sits one pixel right and down, under the coloured title.
    Lab2 = new QLabel("Tovrik Recorder 2.4.5", this);
    Lab2->setFont(titleFont());
    Lab2->move(61, 31);
    Lab2->adjustSize();
    SetTextColor(*Lab2, QColor(192, 192, 192));

    Lab1 = new QLabel("Tovrik Recorder 2.4.5", this);
    Lab1->setFont(titleFont());
    Lab1->move(60, 30);
    Lab1->adjustSize();

    LabWWW = new QLabel(QString::fromLatin1(WebAddress), this);
    LabWWW->setCursor(Qt::PointingHandCursor);
    LabWWW->move(60, 120);
    LabWWW->adjustSize();
    SetTextColor(*LabWWW, QColor(0, 0, 200));
    LabWWW->installEventFilter(this);
    // Reached with Tab and opened with Enter or Space, as a link is.
    LabWWW->setFocusPolicy(Qt::StrongFocus);
    LabWWW->setAccessibleName(LabWWW->text());

    BitBtnClose = new QPushButton("OK", this);
    BitBtnClose->setGeometry(130, 190, 75, 25);
    connect(BitBtnClose, &QPushButton::clicked, this, &TFormAbout::BitBtnCloseClick);
}

void TFormAbout::BitBtnCloseClick() {
    close();
}

void TFormAbout::LabWWWClick() {
    close();
    dialogs_.openDocument(WebAddress);
}

void TFormAbout::FormShow() {
    SetTextColor(*Lab1, QColor(80, 80, 175));
}

void TFormAbout::showEvent(QShowEvent* event) {
    FormShow();
    // Qt would centre the client area, shifted by a guessed frame; the
    // window is centred on the main window by its frame.
    if (!event->spontaneous() && parentWidget())
        CentreOnWindow(*this, *parentWidget()->window());
    QDialog::showEvent(event);
}

void TFormAbout::paintEvent(QPaintEvent*) {
    // The picture: a round record button beside the title.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 90), 2));
    painter.setBrush(QColor(200, 200, 215));
    painter.drawEllipse(QRect(12, 28, 36, 36));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(210, 30, 30));
    painter.drawEllipse(QRect(21, 37, 18, 18));
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LabWWW && event->type() == QEvent::MouseButtonRelease) {
        LabWWWClick();
        return true;
    }
    if (watched == LabWWW && event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            LabWWWClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tovrik
