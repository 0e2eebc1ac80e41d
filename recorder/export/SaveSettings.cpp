#include "recorder/export/SaveSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QTabWidget>

#include <cmath>
#include <numbers>

namespace tovrik {
namespace {

constexpr int ClientWidth = 347;
constexpr int ClientHeight = 266;
constexpr int PictureSize = 32;

constexpr int BitRateItem128 = 8;
constexpr int BitRateItem320 = 13;

QStringList BitRateItems() {
    return {"32",  "40",  "48",  "56",  "64",  "80",  "96",
            "112", "128", "160", "192", "224", "256", "320"};
}

QLabel* MakeLabel(const QString& caption, QPoint place, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->move(place);
    label->adjustSize();
    return label;
}

QComboBox* MakeList(const QStringList& items, const QRect& place, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    list->addItems(items);
    list->setGeometry(place);
    return list;
}

QCheckBox* MakeCheckBox(const QString& caption, QPoint place, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->move(place);
    box->adjustSize();
    return box;
}

// Two periods of a sine across a white frame.
QPixmap WavPicture() {
    QPixmap picture(PictureSize, PictureSize);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(96, 96, 96));
    painter.drawRect(0, 0, PictureSize - 1, PictureSize - 1);
    QPolygon wave;
    const double middle = (PictureSize - 1) / 2.0;
    for (int x = 2; x <= PictureSize - 3; ++x) {
        const double phase = 2.0 * std::numbers::pi * 2.0 * (x - 2) / (PictureSize - 5);
        wave << QPoint(x, static_cast<int>(std::lround(middle - 11.0 * std::sin(phase))));
    }
    painter.setPen(QColor(0, 0, 200));
    painter.drawPolyline(wave);
    return picture;
}

// An orange "MP3" badge.
QPixmap Mp3Picture() {
    QPixmap picture(PictureSize, PictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QRect badge(0, 6, PictureSize, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 110, 20));
    painter.drawRoundedRect(badge, 4, 4);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("MP3"));
    return picture;
}

QLabel* MakePicture(const QPixmap& picture, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(picture);
    label->setGeometry(10, 10, PictureSize, PictureSize);
    return label;
}

int ItemOfNumber(const QComboBox& list, int number, int otherwise) {
    const int item = list.findText(QString::number(number));
    return item >= 0 ? item : otherwise;
}

} // namespace

TFormSaveSettings::TFormSaveSettings(SharedState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      state_(state) {
    setWindowTitle(QStringLiteral("保存设置"));
    setFixedSize(ClientWidth, ClientHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    PControlFormat = new QTabWidget(this);
    PControlFormat->setGeometry(8, 8, 331, 216);
    CreateWavPage();
    CreateMp3Page();
    PControlFormat->setCurrentWidget(TSheetMP3);
    connect(PControlFormat, &QTabWidget::currentChanged, this,
            &TFormSaveSettings::PControlFormatChange);

    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setGeometry(136, 232, 75, 25);
    BitBtnOK->setDefault(true);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TFormSaveSettings::CreateWavPage() {
    TSheetWav = new QWidget;
    PControlFormat->addTab(TSheetWav, QStringLiteral("WAV"));
    ImageWAV = MakePicture(WavPicture(), TSheetWav);
    LabWavSpsIn = MakeLabel(QStringLiteral("采样率"), {52, 6}, TSheetWav);
    CBoxWavSpsIn = MakeList({"44100 Hz", "22050 Hz ", "11025 Hz "}, {52, 22, 100, 20}, TSheetWav);
    LabWavChannel = MakeLabel(QStringLiteral("声道"), {52, 52}, TSheetWav);
    CBoxWavChannel = MakeList({"stereo", "mono"}, {52, 68, 100, 20}, TSheetWav);
    LabWavBits = MakeLabel(QStringLiteral("位深度"), {52, 98}, TSheetWav);
    CBoxWavBits = MakeList({"16 bit", "8  bit"}, {52, 114, 100, 20}, TSheetWav);
}

void TFormSaveSettings::CreateMp3Page() {
    TSheetMP3 = new QWidget;
    PControlFormat->addTab(TSheetMP3, QStringLiteral("MP3"));
    ImageMP3 = MakePicture(Mp3Picture(), TSheetMP3);
    LabMP3BitRate = MakeLabel(QStringLiteral("比特率, kbps"), {52, 6}, TSheetMP3);
    CBoxMP3BitRate = MakeList(BitRateItems(), {52, 22, 80, 20}, TSheetMP3);
    LabMP3Mode = MakeLabel(QStringLiteral("声道模式"), {150, 6}, TSheetMP3);
    CBoxMP3Mode = MakeList({"stereo", "joint stereo", "mono"}, {150, 22, 110, 20}, TSheetMP3);

    GBoxVBR = new QGroupBox(QStringLiteral("VBR - 可变比特率"), TSheetMP3);
    GBoxVBR->setGeometry(6, 48, 313, 106);
    ChBoxEnableVBR = MakeCheckBox(QStringLiteral("激活VBR"), {10, 20}, GBoxVBR);
    LabMinBRate = MakeLabel(QStringLiteral("最小比特率"), {10, 44}, GBoxVBR);
    CBoxMinBRate = MakeList(BitRateItems(), {10, 60, 70, 20}, GBoxVBR);
    LabMaxBRate = MakeLabel(QStringLiteral("最大比特率"), {92, 44}, GBoxVBR);
    CBoxMaxBRate = MakeList(BitRateItems(), {92, 60, 70, 20}, GBoxVBR);
    LabVBRQuality = MakeLabel(QStringLiteral("VBR质量"), {180, 44}, GBoxVBR);
    TBarVBRQuality = new QSlider(Qt::Horizontal, GBoxVBR);
    TBarVBRQuality->setRange(0, 8);
    TBarVBRQuality->setPageStep(1);
    TBarVBRQuality->setTickPosition(QSlider::TicksBelow);
    TBarVBRQuality->setTickInterval(1);
    TBarVBRQuality->setGeometry(176, 60, 128, 22);
    LabBest = MakeLabel(QStringLiteral("更好"), {180, 84}, GBoxVBR);
    LabWorst = MakeLabel(QStringLiteral("快速"), {0, 84}, GBoxVBR);
    LabWorst->move(304 - LabWorst->width(), 84);

    ChBoxCopyright = MakeCheckBox(QStringLiteral("获得授权的"), {10, 162}, TSheetMP3);
    ChBoxOriginal = MakeCheckBox(QStringLiteral("原始的"), {120, 162}, TSheetMP3);
    ChBoxPrivate = MakeCheckBox(QStringLiteral("个人的"), {210, 162}, TSheetMP3);
}

void TFormSaveSettings::FormCreate() {
    CBoxWavSpsIn->setCurrentIndex(0);
    CBoxWavChannel->setCurrentIndex(0);
    CBoxWavBits->setCurrentIndex(0);
    CBoxMP3BitRate->setCurrentIndex(BitRateItem128);
    CBoxMP3Mode->setCurrentIndex(0);
    CBoxMinBRate->setCurrentIndex(0);
    CBoxMaxBRate->setCurrentIndex(BitRateItem320);
}

void TFormSaveSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FormShow();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFormSaveSettings::FormShow() {
    const SaveFormatSettings& format = state_.SaveFormat;
    // Opening a page here shows the record; it must not rewrite its flags.
    {
        const QSignalBlocker quiet(PControlFormat);
        if (format.Wav)
            ShowActivePage(true);
        if (format.MP3)
            ShowActivePage(false);
    }

    switch (format.SamplePerSecond) {
    case 44100:
        CBoxWavSpsIn->setCurrentIndex(0);
        break;
    case 22050:
        CBoxWavSpsIn->setCurrentIndex(1);
        break;
    case 11025:
        CBoxWavSpsIn->setCurrentIndex(2);
        break;
    default:
        break;
    }
    CBoxWavChannel->setCurrentIndex(format.Channels == 1 ? 1 : 0);
    CBoxWavBits->setCurrentIndex(format.BitPerSample == 8 ? 1 : 0);

    CBoxMP3BitRate->setCurrentIndex(ItemOfNumber(*CBoxMP3BitRate, format.BitRate, 0));
    switch (format.Mode) {
    case 0:
        CBoxMP3Mode->setCurrentIndex(0);
        break;
    case 1:
        CBoxMP3Mode->setCurrentIndex(1);
        break;
    case 3:
        CBoxMP3Mode->setCurrentIndex(2);
        break;
    default:
        break;
    }
    CBoxMinBRate->setCurrentIndex(ItemOfNumber(*CBoxMinBRate, format.MinBitRate, 0));
    CBoxMaxBRate->setCurrentIndex(ItemOfNumber(*CBoxMaxBRate, format.MaxBitRate, BitRateItem320));
    TBarVBRQuality->setValue(format.VBRQuality);

    ChBoxEnableVBR->setChecked(format.VBR);
    ChBoxCopyright->setChecked(format.Copyright);
    ChBoxOriginal->setChecked(format.Original);
    ChBoxPrivate->setChecked(format.Private);
}

void TFormSaveSettings::ShowActivePage(bool wavActive) {
    PControlFormat->setCurrentWidget(wavActive ? TSheetWav : TSheetMP3);
    const int wavTab = PControlFormat->indexOf(TSheetWav);
    const int mp3Tab = PControlFormat->indexOf(TSheetMP3);
    PControlFormat->setTabText(wavTab, wavActive ? QStringLiteral("WAV") : QStringLiteral("wav"));
    PControlFormat->setTabText(mp3Tab, wavActive ? QStringLiteral("mp3") : QStringLiteral("MP3"));
}

void TFormSaveSettings::PControlFormatChange() {
    const bool wavActive = PControlFormat->currentWidget() == TSheetWav;
    state_.SaveFormat.Wav = wavActive;
    state_.SaveFormat.MP3 = !wavActive;
    ShowActivePage(wavActive);
}

void TFormSaveSettings::FormClose() {
    PControlFormatChange();
    SaveFormatSettings& format = state_.SaveFormat;

    format.SamplePerSecond = 44100;
    format.Channels = 2;
    switch (CBoxWavSpsIn->currentIndex()) {
    case 1:
        format.SamplePerSecond = 22050;
        break;
    case 2:
        format.SamplePerSecond = 11025;
        break;
    default:
        break;
    }
    if (CBoxWavChannel->currentText() == QStringLiteral("mono"))
        format.Channels = 1;
    format.BitPerSample = CBoxWavBits->currentIndex() == 1 ? 8 : 16;

    format.BitRate = CBoxMP3BitRate->currentText().toInt();
    const QString mode = CBoxMP3Mode->currentText();
    format.Mode = 0;
    if (mode == QStringLiteral("joint stereo"))
        format.Mode = 1;
    else if (mode == QStringLiteral("mono"))
        format.Mode = 3;

    format.VBR = ChBoxEnableVBR->isChecked();
    format.MinBitRate = CBoxMinBRate->currentText().toInt();
    format.MaxBitRate = CBoxMaxBRate->currentText().toInt();
    format.VBRQuality = TBarVBRQuality->value();
    format.Copyright = ChBoxCopyright->isChecked();
    format.Original = ChBoxOriginal->isChecked();
    format.Private = ChBoxPrivate->isChecked();
}

void TFormSaveSettings::done(int result) {
    FormClose();
    QDialog::done(result);
}

} // namespace tovrik
