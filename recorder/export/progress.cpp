#include "recorder/export/progress.h"

#include "recorder/platform/WindowPlacement.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovrik {
namespace {

constexpr int ClientWidth = 300;
constexpr int ClientHeight = 92;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::string PercentText(float percent) {
    // Four significant digits first, then one decimal, each rounded half
    // away from zero as a decimal number.
    char significant[32];
    std::snprintf(significant, sizeof significant, "%.4g", static_cast<double>(percent));
    const long long thousandths = std::llround(std::strtod(significant, nullptr) * 1000.0);
    const long long tenths = (thousandths + (thousandths < 0 ? -50 : 50)) / 100;
    const char* sign = tenths < 0 ? "-" : "";
    return sign + std::to_string(std::llabs(tenths) / 10) + "." +
           std::to_string(std::llabs(tenths) % 10);
}

TFormProgress::TFormProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QString::fromUtf8("保存"));
    setModal(false);
    setFixedSize(ClientWidth, ClientHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    Label1 = new QLabel(QString::fromUtf8("保存... "), this);
    Label1->setGeometry(12, 10, ClientWidth - 24, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(12, 32, ClientWidth - 24, 16);
    ProgressBar1->setAccessibleName(QString::fromUtf8("保存进度"));
    BtnCancel = new QPushButton(QString::fromUtf8("取消"), this);
    BtnCancel->setGeometry((ClientWidth - 75) / 2, 58, 75, 25);
    BtnCancel->setAutoDefault(false);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormProgress::BtnCancelClick);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    // The timer runs as long as the program; while the window is hidden its
    // texts are not set, as nobody would see them. Showing it sets them.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (isVisible())
            Timer1Timer();
    });
    Timer1->start();
}

void TFormProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormProgress::FormShow() {
    setWindowTitle(qt("Saving..." + OutputName));
    FitTitle();
    Timer1Timer();
    if (parentWidget()) {
        const QRect owner = parentWidget()->frameGeometry();
        move(owner.center() - rect().center());
    }
}

void TFormProgress::FitTitle() {
    // As wide as the title needs, so that the window manager shows it whole.
    const int width = std::max(ClientWidth, WidthForWholeTitle(*this, windowTitle()));
    setFixedSize(width, ClientHeight);
    Label1->setGeometry(12, 10, width - 24, 16);
    ProgressBar1->setGeometry(12, 32, width - 24, 16);
    BtnCancel->move((width - BtnCancel->width()) / 2, BtnCancel->y());
}

void TFormProgress::Timer1Timer() {
    const std::string percent = PercentText(progressPercent_);
    Label1->setText(qt("Saving..." + OutputName + "   " + percent + "%"));
    ProgressBar1->setValue(static_cast<int>(std::lround(progressPercent_)));
    // The bar repaints at once when its value changes, the label only when
    // messages next run, which a short save may not let happen before it
    // ends: both are painted now, so they always show the same value.
    if (isVisible())
        Label1->repaint();
}

void TFormProgress::BtnCancelClick() {
    saveRunning_ = false;
    close();
}

void TFormProgress::ShowSave(const std::string& outputName) {
    saveRunning_ = true;
    progressPercent_ = 0.0f;
    OutputName = outputName;
    show();
}

void TFormProgress::CloseSave() {
    close();
}

void TFormProgress::Report(float percent) {
    progressPercent_ = percent;
    QCoreApplication::processEvents();
}

} // namespace tovrik
