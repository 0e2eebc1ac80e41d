/*
 * A fixed-size Qt dialog with one tab per save format, which edits the shared SaveFormatSettings
 * through tables. ListMappings ties each combo box to a format field and to its items' values,
 * CheckBoxMappings ties check boxes to bool fields, and PageMappings ties the tabs to the format
 * flags. The constructor builds the pages and selects each list's CreatedItem. Each show the
 * program makes loads the record into the controls through FormShow and centres the dialog. done
 * writes every control back through FormClose, while a tab switch writes the format flags at once.
 */
#include "recorder/export/SaveSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

// The dialog's client size in pixels; setFixedSize keeps it at this size.
constexpr int ClientWidth = 347;
constexpr int ClientHeight = 266;
constexpr int PictureSize = 32;

// A field of the save format as a whole number, read and written by the
// dialog's tables whatever its type.
struct FieldAccess {
    // Function pointers rather than a member pointer, so one table can hold fields of different
    // integer types.
    int (*Read)(const SaveFormatSettings& format);
    void (*Write)(SaveFormatSettings& format, int value);
};

// The lambdas capture nothing, so they convert to the function pointers FieldAccess holds. Value
// is the member's own type, so a write casts the int back to it; a channel count, for example,
// goes back to its own type.
template <auto Member> constexpr FieldAccess FieldOf() {
    using Value = std::remove_cvref_t<decltype(std::declval<SaveFormatSettings&>().*Member)>;
    return {
        [](const SaveFormatSettings& format) { return static_cast<int>(format.*Member); },
        [](SaveFormatSettings& format, int value) { format.*Member = static_cast<Value>(value); }};
}

struct ListItem {
    const char* Text;
    int Value;
};

// One list of the dialog and the field it edits: its items, each with the
// value it stands for, both ways. Opening selects the item of the field's
// value; a value no item holds selects UnlistedItem, or leaves the list where
// it was when there is none. Closing writes the selected item's value.
struct ListMapping {
    QComboBox* TFormSaveSettings::*List;
    FieldAccess Field;
    std::vector<ListItem> Items;
    int CreatedItem;                 // the item selected when the dialog is created
    std::optional<int> UnlistedItem; // shown for a value no item holds
};

// Each item's value is its text read as a number, so item 0 is 32, item 8 is 128 and item 13 is
// 320.
std::vector<ListItem> BitRateItems() {
    std::vector<ListItem> items;
    for (const char* text : {"32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192",
                             "224", "256", "320"})
        items.push_back({text, std::atoi(text)});
    return items;
}

// Items whose text is their number.
std::vector<ListItem> NumberItems(std::initializer_list<const char*> texts) {
    std::vector<ListItem> items;
    // atoi reads "-1" as -1, so the Vorbis quality list runs from -1 to 10.
    for (const char* text : texts)
        items.push_back({text, std::atoi(text)});
    return items;
}

const std::vector<ListMapping>& ListMappings() {
    // A static table built on first use and shared by every dialog; each index refers to its own
    // Items. Opus bit rate has CreatedItem 8 (128) and shows 128 for an unlisted value too. The
    // WAV sample rate and the MP3 mode have no UnlistedItem, so an unknown value leaves them on
    // their previous selection. MP3 maximum bit rate starts and falls back at item 13 (320).
    static const std::vector<ListMapping> mappings{
        {&TFormSaveSettings::CBoxWavSpsIn,
         FieldOf<&SaveFormatSettings::SamplePerSecond>(),
         {{"44100 Hz", 44100}, {"22050 Hz ", 22050}, {"11025 Hz ", 11025}},
         0,
         std::nullopt},
        {&TFormSaveSettings::CBoxWavChannel,
         FieldOf<&SaveFormatSettings::Channels>(),
         {{"stereo", 2}, {"mono", 1}},
         0,
         0},
        {&TFormSaveSettings::CBoxWavBits,
         FieldOf<&SaveFormatSettings::BitPerSample>(),
         {{"16 bit", 16}, {"8  bit", 8}},
         0,
         0},
        {&TFormSaveSettings::CBoxMP3BitRate, FieldOf<&SaveFormatSettings::BitRate>(),
         BitRateItems(), 8, 0},
        {&TFormSaveSettings::CBoxMP3Mode,
         FieldOf<&SaveFormatSettings::Mode>(),
         {{"stereo", 0}, {"joint stereo", 1}, {"mono", 3}},
         0,
         std::nullopt},
        {&TFormSaveSettings::CBoxMinBRate, FieldOf<&SaveFormatSettings::MinBitRate>(),
         BitRateItems(), 0, 0},
        {&TFormSaveSettings::CBoxMaxBRate, FieldOf<&SaveFormatSettings::MaxBitRate>(),
         BitRateItems(), 13, 13},
        {&TFormSaveSettings::CBoxFlacSpsIn,
         FieldOf<&SaveFormatSettings::FlacSamplePerSecond>(),
         {{"44100 Hz", 44100}, {"22050 Hz", 22050}, {"11025 Hz", 11025}},
         0,
         0},
        {&TFormSaveSettings::CBoxFlacChannel,
         FieldOf<&SaveFormatSettings::FlacChannels>(),
         {{"stereo", 2}, {"mono", 1}},
         0,
         0},
        {&TFormSaveSettings::CBoxFlacBits,
         FieldOf<&SaveFormatSettings::FlacBitPerSample>(),
         {{"16 bit", 16}, {"8 bit", 8}},
         0,
         0},
        {&TFormSaveSettings::CBoxFlacLevel, FieldOf<&SaveFormatSettings::FlacLevel>(),
         NumberItems({"0", "1", "2", "3", "4", "5", "6", "7", "8"}), 5, 5},
        {&TFormSaveSettings::CBoxOpusBitRate, FieldOf<&SaveFormatSettings::OpusBitRate>(),
         NumberItems(
             {"32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256"}),
         8, 8},
        {&TFormSaveSettings::CBoxOpusChannel,
         FieldOf<&SaveFormatSettings::OpusChannels>(),
         {{"stereo", 2}, {"mono", 1}},
         0,
         0},
        {&TFormSaveSettings::CBoxVorbisQuality, FieldOf<&SaveFormatSettings::VorbisQuality>(),
         NumberItems({"-1", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), 6, 6},
        {&TFormSaveSettings::CBoxVorbisChannel,
         FieldOf<&SaveFormatSettings::VorbisChannels>(),
         {{"stereo", 2}, {"mono", 1}},
         0,
         0},
    };
    return mappings;
}

// The list must be one that ListMappings holds, because the result of find_if is dereferenced as
// it stands.
const ListMapping& MappingOf(QComboBox* TFormSaveSettings::*list) {
    const auto& mappings = ListMappings();
    return *std::find_if(mappings.begin(), mappings.end(),
                         [list](const ListMapping& mapping) { return mapping.List == list; });
}

QStringList TextsOf(const ListMapping& mapping) {
    QStringList texts;
    for (const ListItem& item : mapping.Items)
        texts << QString::fromUtf8(item.Text);
    return texts;
}

struct CheckBoxMapping {
    QCheckBox* TFormSaveSettings::*Box;
    bool SaveFormatSettings::*Field;
};

// Each box is read into and written from its bool field directly, with no conversion.
constexpr CheckBoxMapping CheckBoxMappings[] = {
    {&TFormSaveSettings::ChBoxEnableVBR, &SaveFormatSettings::VBR},
    {&TFormSaveSettings::ChBoxCopyright, &SaveFormatSettings::Copyright},
    {&TFormSaveSettings::ChBoxOriginal, &SaveFormatSettings::Original},
    {&TFormSaveSettings::ChBoxPrivate, &SaveFormatSettings::Private},
};

// One page of the dialog and the format it chooses. Its tab shows Caption
// while it is the active page, SmallCaption otherwise. On opening, the last
// page whose flag is set becomes the active one (MP3 wins over WAV, the
// formats after MP3 over both: only this dialog sets their flags, and it
// clears the others).
struct PageMapping {
    QWidget* TFormSaveSettings::*Page;
    bool SaveFormatSettings::*Chosen;
    const char* Caption;
    const char* SmallCaption;
};

// The order matters: FormShow goes through it top to bottom, so the last page whose flag is set
// ends as the active one.
constexpr PageMapping PageMappings[] = {
    {&TFormSaveSettings::TSheetWav, &SaveFormatSettings::Wav, "WAV", "wav"},
    {&TFormSaveSettings::TSheetMP3, &SaveFormatSettings::MP3, "MP3", "mp3"},
    {&TFormSaveSettings::TSheetFlac, &SaveFormatSettings::Flac, "FLAC", "flac"},
    {&TFormSaveSettings::TSheetOpus, &SaveFormatSettings::Opus, "OPUS", "opus"},
    {&TFormSaveSettings::TSheetVorbis, &SaveFormatSettings::Vorbis, "VORBIS", "vorbis"},
};

QLabel* MakeLabel(const QString& caption, QPoint place, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->move(place);
    label->adjustSize();
    return label;
}

// The texts come from the list's mapping, so a combo box index and an Items index always refer to
// the same item in FormShow and FormClose.
QComboBox* MakeList(QComboBox* TFormSaveSettings::*list, const QRect& place, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    box->addItems(TextsOf(MappingOf(list)));
    box->setGeometry(place);
    return box;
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
    // Draws x from 2 to 29, with the phase going from 0 to 4π over those 27 steps, 11 pixels
    // either side of the middle at 15.5. At x = 2 the phase is 0, and lround gives y = 16.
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
    // The badge is 20 pixels high, starting at y = 6, which leaves 6 pixels above and below within
    // the 32-pixel picture.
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

} // namespace

// The window hints leave a fixed-size dialog with a title, a system menu and a close button only.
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
    PControlFormat->setAccessibleName(QString::fromUtf8("保存格式"));
    CreateWavPage();
    CreateMp3Page();
    CreateFlacPage();
    CreateOpusPage();
    CreateVorbisPage();
    NameAfterLabels();
    // The MP3 page is selected before currentChanged is connected. That way, neither the first
    // addTab nor this call runs PControlFormatChange and rewrites the format flags while the
    // dialog is built.
    PControlFormat->setCurrentWidget(TSheetMP3);
    connect(PControlFormat, &QTabWidget::currentChanged, this,
            &TFormSaveSettings::PControlFormatChange);

    LabTitle = MakeLabel(QStringLiteral("标题"), {8, 237}, this);
    EditTitle = new QLineEdit(this);
    EditTitle->setGeometry(40, 233, 180, 22);
    EditTitle->setAccessibleName(LabTitle->text());

    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setGeometry(264, 232, 75, 25);
    BitBtnOK->setDefault(true);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Sets each list to its CreatedItem; FormShow later replaces these with the record's values on
    // each show.
    FormCreate();
}

void TFormSaveSettings::CreateWavPage() {
    TSheetWav = new QWidget;
    PControlFormat->addTab(TSheetWav, QStringLiteral("WAV"));
    ImageWAV = MakePicture(WavPicture(), TSheetWav);
    LabWavSpsIn = MakeLabel(QStringLiteral("采样率"), {52, 6}, TSheetWav);
    CBoxWavSpsIn = MakeList(&TFormSaveSettings::CBoxWavSpsIn, {52, 22, 100, 20}, TSheetWav);
    LabWavChannel = MakeLabel(QStringLiteral("声道"), {52, 52}, TSheetWav);
    CBoxWavChannel = MakeList(&TFormSaveSettings::CBoxWavChannel, {52, 68, 100, 20}, TSheetWav);
    LabWavBits = MakeLabel(QStringLiteral("位深度"), {52, 98}, TSheetWav);
    CBoxWavBits = MakeList(&TFormSaveSettings::CBoxWavBits, {52, 114, 100, 20}, TSheetWav);
}

void TFormSaveSettings::CreateMp3Page() {
    TSheetMP3 = new QWidget;
    PControlFormat->addTab(TSheetMP3, QStringLiteral("MP3"));
    ImageMP3 = MakePicture(Mp3Picture(), TSheetMP3);
    LabMP3BitRate = MakeLabel(QStringLiteral("比特率, kbps"), {52, 6}, TSheetMP3);
    CBoxMP3BitRate = MakeList(&TFormSaveSettings::CBoxMP3BitRate, {52, 22, 80, 20}, TSheetMP3);
    LabMP3Mode = MakeLabel(QStringLiteral("声道模式"), {150, 6}, TSheetMP3);
    CBoxMP3Mode = MakeList(&TFormSaveSettings::CBoxMP3Mode, {150, 22, 110, 20}, TSheetMP3);

    GBoxVBR = new QGroupBox(QStringLiteral("VBR - 可变比特率"), TSheetMP3);
    GBoxVBR->setGeometry(6, 48, 313, 106);
    ChBoxEnableVBR = MakeCheckBox(QStringLiteral("激活VBR"), {10, 20}, GBoxVBR);
    LabMinBRate = MakeLabel(QStringLiteral("最小比特率"), {10, 44}, GBoxVBR);
    CBoxMinBRate = MakeList(&TFormSaveSettings::CBoxMinBRate, {10, 60, 70, 20}, GBoxVBR);
    LabMaxBRate = MakeLabel(QStringLiteral("最大比特率"), {92, 44}, GBoxVBR);
    CBoxMaxBRate = MakeList(&TFormSaveSettings::CBoxMaxBRate, {92, 60, 70, 20}, GBoxVBR);
    LabVBRQuality = MakeLabel(QStringLiteral("VBR质量"), {180, 44}, GBoxVBR);
    TBarVBRQuality = new QSlider(Qt::Horizontal, GBoxVBR);
    // Steps 0 to 8, one per tick; FormClose stores the value in VBRQuality as it is.
    TBarVBRQuality->setRange(0, 8);
    TBarVBRQuality->setPageStep(1);
    TBarVBRQuality->setTickPosition(QSlider::TicksBelow);
    TBarVBRQuality->setTickInterval(1);
    TBarVBRQuality->setGeometry(176, 60, 128, 22);
    LabBest = MakeLabel(QStringLiteral("更好"), {180, 84}, GBoxVBR);
    LabWorst = MakeLabel(QStringLiteral("快速"), {0, 84}, GBoxVBR);
    // Right-aligns the label's end at x = 304; adjustSize inside MakeLabel has already given the
    // width this needs.
    LabWorst->move(304 - LabWorst->width(), 84);

    ChBoxCopyright = MakeCheckBox(QStringLiteral("获得授权的"), {10, 162}, TSheetMP3);
    ChBoxOriginal = MakeCheckBox(QStringLiteral("原始的"), {120, 162}, TSheetMP3);
    ChBoxPrivate = MakeCheckBox(QStringLiteral("个人的"), {210, 162}, TSheetMP3);
}

void TFormSaveSettings::CreateFlacPage() {
    TSheetFlac = new QWidget;
    PControlFormat->addTab(TSheetFlac, QStringLiteral("flac"));
    LabFlacSpsIn = MakeLabel(QStringLiteral("采样率"), {52, 6}, TSheetFlac);
    CBoxFlacSpsIn = MakeList(&TFormSaveSettings::CBoxFlacSpsIn, {52, 22, 100, 20}, TSheetFlac);
    LabFlacChannel = MakeLabel(QStringLiteral("声道"), {52, 52}, TSheetFlac);
    CBoxFlacChannel = MakeList(&TFormSaveSettings::CBoxFlacChannel, {52, 68, 100, 20}, TSheetFlac);
    LabFlacBits = MakeLabel(QStringLiteral("位深度"), {52, 98}, TSheetFlac);
    CBoxFlacBits = MakeList(&TFormSaveSettings::CBoxFlacBits, {52, 114, 100, 20}, TSheetFlac);
    LabFlacLevel = MakeLabel(QStringLiteral("压缩级别"), {170, 6}, TSheetFlac);
    CBoxFlacLevel = MakeList(&TFormSaveSettings::CBoxFlacLevel, {170, 22, 60, 20}, TSheetFlac);
}

void TFormSaveSettings::CreateOpusPage() {
    TSheetOpus = new QWidget;
    PControlFormat->addTab(TSheetOpus, QStringLiteral("opus"));
    LabOpusBitRate = MakeLabel(QStringLiteral("比特率, kbps"), {52, 6}, TSheetOpus);
    CBoxOpusBitRate = MakeList(&TFormSaveSettings::CBoxOpusBitRate, {52, 22, 80, 20}, TSheetOpus);
    LabOpusChannel = MakeLabel(QStringLiteral("声道"), {52, 52}, TSheetOpus);
    CBoxOpusChannel = MakeList(&TFormSaveSettings::CBoxOpusChannel, {52, 68, 100, 20}, TSheetOpus);
}

void TFormSaveSettings::CreateVorbisPage() {
    TSheetVorbis = new QWidget;
    PControlFormat->addTab(TSheetVorbis, QStringLiteral("vorbis"));
    LabVorbisQuality = MakeLabel(QStringLiteral("质量"), {52, 6}, TSheetVorbis);
    CBoxVorbisQuality =
        MakeList(&TFormSaveSettings::CBoxVorbisQuality, {52, 22, 60, 20}, TSheetVorbis);
    LabVorbisChannel = MakeLabel(QStringLiteral("声道"), {52, 52}, TSheetVorbis);
    CBoxVorbisChannel =
        MakeList(&TFormSaveSettings::CBoxVorbisChannel, {52, 68, 100, 20}, TSheetVorbis);
}

void TFormSaveSettings::NameAfterLabels() {
    // The lists and the slider are named for screen readers by the label
    // above them, which Tab does not reach.
    const std::pair<QWidget*, QLabel*> pairs[] = {
        {CBoxWavSpsIn, LabWavSpsIn},
        {CBoxWavChannel, LabWavChannel},
        {CBoxWavBits, LabWavBits},
        {CBoxMP3BitRate, LabMP3BitRate},
        {CBoxMP3Mode, LabMP3Mode},
        {CBoxMinBRate, LabMinBRate},
        {CBoxMaxBRate, LabMaxBRate},
        {TBarVBRQuality, LabVBRQuality},
        {CBoxFlacSpsIn, LabFlacSpsIn},
        {CBoxFlacChannel, LabFlacChannel},
        {CBoxFlacBits, LabFlacBits},
        {CBoxFlacLevel, LabFlacLevel},
        {CBoxOpusBitRate, LabOpusBitRate},
        {CBoxOpusChannel, LabOpusChannel},
        {CBoxVorbisQuality, LabVorbisQuality},
        {CBoxVorbisChannel, LabVorbisChannel},
    };
    for (const auto& [control, label] : pairs)
        control->setAccessibleName(label->text());
    // The slider has no label for each end, so its description joins the two end labels.
    TBarVBRQuality->setAccessibleDescription(LabBest->text() + " - " + LabWorst->text());
}

void TFormSaveSettings::FormCreate() {
    // Every list has items, so each CreatedItem is a valid index.
    for (const ListMapping& mapping : ListMappings())
        (this->*mapping.List)->setCurrentIndex(mapping.CreatedItem);
}

void TFormSaveSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example on restoring a minimised window.
    // Only the shows the program makes reload the record, so such a show does not throw away edits
    // in progress.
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
        // Blocks currentChanged, which would otherwise run PControlFormatChange and clear the
        // flags of the pages not yet reached. With no flag set, the tab stays where it was.
        const QSignalBlocker quiet(PControlFormat);
        for (const PageMapping& page : PageMappings)
            if (format.*page.Chosen)
                ShowActivePage(this->*page.Page);
    }

    for (const ListMapping& mapping : ListMappings()) {
        const int value = mapping.Field.Read(format);
        const auto item = std::find_if(mapping.Items.begin(), mapping.Items.end(),
                                       [value](const ListItem& i) { return i.Value == value; });
        if (item != mapping.Items.end())
            (this->*mapping.List)->setCurrentIndex(static_cast<int>(item - mapping.Items.begin()));
        else if (mapping.UnlistedItem)
            (this->*mapping.List)->setCurrentIndex(*mapping.UnlistedItem);
    }
    // QSlider keeps the value within its 0..8 range, so an out-of-range VBRQuality shows at the
    // nearer end.
    TBarVBRQuality->setValue(format.VBRQuality);
    for (const CheckBoxMapping& box : CheckBoxMappings)
        (this->*box.Box)->setChecked(format.*box.Field);
    EditTitle->setText(QString::fromStdString(format.Title));
}

// The active tab's text is in capitals and the others are in lower case. indexOf finds each page
// whatever its position among the tabs.
void TFormSaveSettings::ShowActivePage(QWidget* active) {
    PControlFormat->setCurrentWidget(active);
    for (const PageMapping& page : PageMappings) {
        QWidget* sheet = this->*page.Page;
        PControlFormat->setTabText(
            PControlFormat->indexOf(sheet),
            QString::fromUtf8(sheet == active ? page.Caption : page.SmallCaption));
    }
}

// Sets exactly one page flag, the one for the current page, which is how a format becomes the
// chosen one; the other flags are cleared.
void TFormSaveSettings::PControlFormatChange() {
    QWidget* active = PControlFormat->currentWidget();
    for (const PageMapping& page : PageMappings)
        state_.SaveFormat.*page.Chosen = this->*page.Page == active;
    ShowActivePage(active);
}

void TFormSaveSettings::FormClose() {
    // Runs first, so closing also rewrites the flags when no tab was switched. A record that came
    // in with both Wav and MP3 set leaves with only the shown page's flag.
    PControlFormatChange();
    SaveFormatSettings& format = state_.SaveFormat;
    for (const ListMapping& mapping : ListMappings()) {
        // The lists are never without a selected item; the first one stands in.
        const int item = std::max((this->*mapping.List)->currentIndex(), 0);
        mapping.Field.Write(format, mapping.Items[static_cast<std::size_t>(item)].Value);
    }
    format.VBRQuality = TBarVBRQuality->value();
    for (const CheckBoxMapping& box : CheckBoxMappings)
        format.*box.Field = (this->*box.Box)->isChecked();
    // Surrounding blanks are dropped, so a title of spaces becomes empty and the saved file
    // carries no title tag.
    format.Title = EditTitle->text().trimmed().toStdString();
}

// done runs for OK and for closing the window alike, so the controls are written back to the
// record either way before QDialog::done hides the dialog with its result.
void TFormSaveSettings::done(int result) {
    FormClose();
    QDialog::done(result);
}

} // namespace tovrik
