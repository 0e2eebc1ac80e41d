/*
 * Builds the found-recording dialog: a fixed-size window with Load and Discard buttons and a
 * progress label and bar that stay hidden until a load starts. A 100 ms timer copies the shared
 * progress percent into those two widgets while the dialog is visible. OfferRecovered stores a
 * path and runs the dialog modally. Load then loads that path through LoadRecoveredRecording, or,
 * when no path is stored, the "test" recording through FoundRecording; Discard only rejects. File
 * errors from a load or from ReturnToCaptureFile are shown through Dialogs and do not leave these
 * methods.
 */
#include "recorder/capture/Info.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

namespace tovrik {
namespace {

constexpr int ClientWidth = 341;
constexpr int ClientHeight = 179;
constexpr int TimerIntervalMs = 100;

QLabel* MakeLabel(const QString& caption, const QRect& place, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(place);
    return label;
}

QPushButton* MakeButton(const QString& caption, QStyle::StandardPixmap icon, const QRect& place,
                        QWidget* parent) {
    auto* button = new QPushButton(parent->style()->standardIcon(icon), caption, parent);
    button->setGeometry(place);
    // Without this, a focused button would become the dialog's default and Enter would click it.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFormInfo::TFormInfo(SharedState& state, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      state_(state), dialogs_(dialogs), found_(state) {
    setWindowTitle(QStringLiteral("Tovrik Recorder"));
    setFixedSize(ClientWidth, ClientHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    LabMessage =
        MakeLabel(QStringLiteral("Tovrik Recorder发现录制波形:"), QRect(44, 20, 245, 13), this);
    LabQuestion = MakeLabel(QStringLiteral("怎样处理录制波形?"), QRect(52, 62, 234, 13), this);
    BtnDiscard = MakeButton(QStringLiteral("放弃"), QStyle::SP_DialogCancelButton,
                            QRect(68, 106, 75, 23), this);
    BtnLoad = MakeButton(QStringLiteral("加载"), QStyle::SP_DialogOkButton, QRect(204, 108, 75, 23),
                         this);
    LabProgress = new QLabel(this);
    LabProgress->move(6, 144);
    LabProgress->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(4, 161, 331, 17);
    ProgressBar1->setAccessibleName(QString::fromUtf8("加载进度"));
    ProgressBar1->hide();

    connect(BtnLoad, &QPushButton::clicked, this, &TFormInfo::BtnLoadClick);
    connect(BtnDiscard, &QPushButton::clicked, this, &TFormInfo::BtnDiscardClick);

    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerIntervalMs);
    // The timer runs as long as the program; while the window is hidden its
    // texts are not set, as nobody would see them.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (isVisible())
            Timer1Timer();
    });
    Timer1->start();
}

void TFormInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events from the window system, such as restoring a minimised window, keep the current
    // progress and position. Only a show requested by the program resets them and recentres the
    // dialog.
    if (event->spontaneous())
        return;
    // Each offer starts without the progress of the previous load.
    LabProgress->hide();
    ProgressBar1->hide();
    // Centres the whole frame, title bar included, on the primary screen's available area. With no
    // primary screen the position is left as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFormInfo::BtnLoadClick() {
    // The scan lets pending events run; a second click must not start a
    // second load inside the first.
    BtnLoad->setEnabled(false);
    BtnDiscard->setEnabled(false);
    const auto progress = [this] {
        LabProgress->show();
        ProgressBar1->show();
        // Refreshes the texts on every progress call instead of waiting for the next 100 ms tick.
        Timer1Timer();
        QCoreApplication::processEvents();
    };
    try {
        if (recoveredPath_.empty()) {
            found_.Load(progress);
        } else {
            LoadRecoveredRecording(state_, recoveredPath_, progress);
            // Set only when the load returns without throwing, so a failed load makes
            // OfferRecovered return false.
            recoveredLoaded_ = true;
        }
    } catch (const FileError& error) {
        dialogs_.message(error.what());
    }
    BtnLoad->setEnabled(true);
    BtnDiscard->setEnabled(true);
    // Runs after a failed load as well, so the dialog closes once the error has been shown.
    accept();
}

void TFormInfo::BtnDiscardClick() {
    reject();
}

void TFormInfo::Timer1Timer() {
    const float percent = state_.ProgressPercent;
    // The bar takes a whole percent, while the label keeps one decimal, e.g. "Loading...42.5%".
    ProgressBar1->setValue(static_cast<int>(RoundHalfEven(percent)));
    LabProgress->setText(QStringLiteral("Loading...") + QString::number(percent, 'f', 1) +
                         QStringLiteral("%"));
    // The label is created without a size, so it must grow to fit each new text.
    LabProgress->adjustSize();
}

bool TFormInfo::OfferRecovered(const std::string& path) {
    recoveredPath_ = path;
    recoveredLoaded_ = false;
    exec();
    // Cleared so that a later offer of "test" loads through FoundRecording.
    recoveredPath_.clear();
    return recoveredLoaded_;
}

void TFormInfo::ReturnToCaptureFile() {
    try {
        found_.ReturnToCaptureFile();
    } catch (const FileError& error) {
        dialogs_.message(error.what());
    }
}

} // namespace tovrik
