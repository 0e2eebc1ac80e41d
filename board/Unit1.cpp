/*
 * Builds the board window: a volume bar, a stop button, four tab pages of sound buttons and a
 * picture, all at fixed pixel places. Each button's number picks a sound name, which SoundPath
 * turns into a file in the sound folder by trying several extensions. Clicks, volume changes and
 * stop go to the Mcidevice passed in. Tooltips are worked out again each time one is about to
 * show, so they follow files added or removed while the board runs.
 */
#include "board/Unit1.h"

#include "board/BoardPicture.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <filesystem>
#include <set>
#include <string_view>

namespace tovrik {

namespace {

// The sound of every button, in button order; also the file name without ".mp3".
constexpr std::array<std::string_view, TForm1::ButtonCount> SoundNames{
    // First page
    "110热线", "AK47开枪", "Readygo", "DJ搓碟", "Windows", "八戒背媳妇", "暴笑声", "鄙视声",
    "鞭打男人", "不爽声", "冲锋号", "冲马桶", "催缴电话费", "打饱嗝", "打呼噜", "打架现场", "打雷",
    "打喷嚏", "打人", "打人拳声", "大雨", "刀剑出鞘", "倒硬币", "到水", "动感片头", "斗地主胜利",
    "赌神出场", "多人笑声", "放屁声", "非诚勿扰灯", "非诚勿扰男", "非诚勿扰女", "风趣1", "风趣2",
    "风趣3", "搞笑1", "搞笑2", "搞笑3", "搞笑4", "搞笑5",
    // Second page
    "搞笑6", "搞笑7", "搞笑铃声", "搞笑忐忑", "给枪上膛", "狗叫", "狗叫音效", "鼓声", "鬼火声",
    "哈欠声", "河畔舞曲", "猴子请救兵", "蝴蝶泉边", "欢呼掌声", "欢快音效", "火车鸣笛", "火灾报警",
    "货车鸣笛", "机枪扫射", "鸡叫进行曲", "激烈掌声", "尖叫声", "贱笑", "紧张气氛", "精神病热线",
    "警车", "救护车", "卡通声音", "开枪", "酷节奏音效", "狂舞音效", "狼叫", "玛丽过关", "摩托车",
    "魔幻气氛", "男鬼叫声", "男孩哭声", "男麦", "男人咳嗽", "男人笑声",
    // Third page
    "女鬼叫声", "女孩哭声", "女麦", "女麦骚", "女人呻吟", "气势片头", "汽车鸣笛", "汽车漂移",
    "汽发动车", "前奏音效", "枪声激战", "枪声枪战", "敲键盘", "敲锣声", "敲门", "敲钟声",
    "轻微掌声", "群斗剑击", "群众笑声", "热舞音效", "刹车", "伤感音乐", "圣诞节音效", "手枪声音",
    "娃娃搞笑", "望春风", "乌鸦飞过", "羡慕声", "小孩对骂", "小孩笑声", "小男孩哭声", "小女孩哭声",
    "Kestrin搞笑", "邪恶笑声", "心跳声", "新闻联播", "英文正数", "婴儿哭声", "婴儿笑声", "砸玻璃声",
    // Fourth page
    "战争枪声", "直升飞机", "重低音类", "Veldan搞笑", "Veldan笑声", "阻击枪声", "做人厚道点"};

// Button 24 plays "到水" but is captioned with the usual spelling.
constexpr int WaterButton = 24;
// Only the caption changes: SoundPath still takes the name from SoundNames, so the file looked up
// keeps the table's spelling.
constexpr std::string_view WaterCaption = "倒水";

// Numbers of the buttons drawn 99 pixels wide instead of 97, looked up by button number and not by
// index on the page.
const std::set<int> WideButtons{46, 47, 50, 51, 54, 58};

constexpr int ButtonsPerPage = 40;
constexpr int ButtonsPerRow = 4;

QString ButtonCaption(int number) {
    const std::string_view caption = number == WaterButton ? WaterCaption : SoundNames[number - 1];
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

// Places a button by its index on its page, in a grid of 96 by 24 pixel cells, so a 97-pixel width
// overlaps the next column by one pixel. Example: button 46 has index 5, so column 1 and row 1,
// giving x 96 and y 24, and width 99 because it is wide.
QRect ButtonPlace(int number) {
    const int index = (number - 1) % ButtonsPerPage;
    const int width = WideButtons.contains(number) ? 99 : 97;
    return {96 * (index % ButtonsPerRow), 24 * (index / ButtonsPerRow), width, 25};
}

// Only a position is given, so adjustSize sizes the label to its text.
QLabel* CreateLabel(QWidget* parent, const char* name, const char* text, QPoint place) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->move(place);
    label->adjustSize();
    return label;
}

// The board's icon, as rendered for the desktop, at every size.
QIcon BoardIcon() {
    // Adds one resource image per size, and QIcon chooses among them by the size asked for.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/jinglepad-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

// The empty last element leaves a trailing separator, so SoundPath can append a name directly:
// "/home/a" gives "/home/a/SoundCard/rore/".
std::string SoundFolderUnder(const std::string& home) {
    return (std::filesystem::path(home) / "SoundCard" / "rore" / "").string();
}

// The flags give a title bar with system menu, minimise and close buttons but no maximise button,
// and the size is fixed.
TForm1::TForm1(Mcidevice& mci, std::string soundFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      mci_(mci), soundFolder_(std::move(soundFolder)) {
    setObjectName("Form1");
    setWindowTitle(QString::fromUtf8("Pelorin辅助音效"));
    setWindowIcon(BoardIcon());
    setFixedSize(401, 520);
    QFont windowFont("MS Sans Serif");
    windowFont.setPixelSize(11);
    setFont(windowFont);
    // CreateControls must run first, because the sound buttons are parented to the tab pages it
    // creates and TabSheets holds nulls before that.
    CreateControls();
    CreateSoundButtons();
}

void TForm1::CreateControls() {
    Label1 = CreateLabel(this, "Label1", "音量：", {16, 8});
    Label3 = CreateLabel(this, "Label3", "小", {64, 8});

    VolumeScrollBar = new QScrollBar(Qt::Horizontal, this);
    VolumeScrollBar->setObjectName("VolumeScrollBar");
    VolumeScrollBar->setGeometry(80, 8, 161, 17);
    VolumeScrollBar->setRange(0, 100);
    VolumeScrollBar->setValue(100);
    // Named after its label for screen readers, which read its value.
    VolumeScrollBar->setAccessibleName(QString::fromUtf8("音量"));
    VolumeScrollBar->setAccessibleDescription(QString::fromUtf8("小 - 大"));
    // Each change of value, by dragging, clicking or keys, sends the volume on at once.
    connect(VolumeScrollBar, &QScrollBar::valueChanged, this, &TForm1::VolumeScrollBarChange);

    Label2 = CreateLabel(this, "Label2", "大", {248, 8});

    StopButton = new QPushButton(QString::fromUtf8("停止播放"), this);
    StopButton->setObjectName("StopButton");
    StopButton->setGeometry(272, 5, 129, 25);
    connect(StopButton, &QPushButton::clicked, this, &TForm1::StopButtonClick);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(0, 32, 401, 265);
    PageControl1->setAccessibleName(QString::fromUtf8("音效按钮"));
    const std::array<const char*, 4> pageCaptions{"第一页", "第二页", "第三页", "第四页"};
    for (std::size_t page = 0; page < TabSheets.size(); ++page) {
        TabSheets[page] = new QWidget;
        TabSheets[page]->setObjectName(QString("TabSheet%1").arg(page + 1));
        PageControl1->addTab(TabSheets[page], QString::fromUtf8(pageCaptions[page]));
    }
    PageControl1->setCurrentIndex(0);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 296, 401, 193);
    // The geometry is set first, so the picture is drawn at the label's final 401 by 193 pixel
    // size.
    Image1->setPixmap(QPixmap::fromImage(DrawBoardPicture(Image1->size())));

    // Shows the maker's address; clicking it does nothing.
    WebSiteButton = new QPushButton("www.jinglepad.example", this);
    WebSiteButton->setObjectName("WebSiteButton");
    WebSiteButton->setGeometry(0, 496, 401, 25);
    QFont addressFont = font();
    addressFont.setPixelSize(16);
    WebSiteButton->setFont(addressFont);
}

void TForm1::CreateSoundButtons() {
    for (int number = 1; number <= ButtonCount; ++number) {
        // Buttons 1 to 40 go on the first page, 41 to 80 on the second, and so on. The tooltip set
        // here is refreshed later in eventFilter.
        auto* button =
            new QPushButton(ButtonCaption(number), TabSheets[(number - 1) / ButtonsPerPage]);
        button->setObjectName(QString("Button%1").arg(number));
        button->setGeometry(ButtonPlace(number));
        button->setToolTip(QString::fromStdString(SoundPath(SoundNames[number - 1])));
        button->installEventFilter(this);
        // number is captured by value, so each button keeps its own number after the loop ends.
        connect(button, &QPushButton::clicked, this, [this, number] { SoundButtonClick(number); });
        Buttons[number - 1] = button;
    }
}

// exists with an error_code does not throw: a path that cannot be checked counts as absent, and
// the next extension is tried.
std::string TForm1::SoundPath(std::string_view soundName) const {
    const std::string stem = soundFolder_ + std::string(soundName);
    for (const char* extension : {".mp3", ".flac", ".ogg", ".opus", ".wav"}) {
        std::error_code error;
        if (std::filesystem::exists(stem + extension, error))
            return stem + extension;
    }
    return stem + ".mp3";
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Refreshes only the hovered button. The base call returns false, so the event still reaches
    // the button, which shows the new text.
    if (event->type() == QEvent::ToolTip) {
        for (int number = 1; number <= ButtonCount; ++number)
            if (Buttons[number - 1] == watched)
                Buttons[number - 1]->setToolTip(
                    QString::fromStdString(SoundPath(SoundNames[number - 1])));
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::PlayBoardSound(const std::string& soundName) {
    // The path is chosen at click time, so a file added since the board started is found.
    mci_.MciOpenAndPlay(SoundPath(soundName), VolumeSetting());
}

void TForm1::SoundButtonClick(int number) {
    PlayBoardSound(std::string(SoundNames[number - 1]));
}

void TForm1::StopButtonClick() {
    mci_.MciClose();
}

void TForm1::VolumeScrollBarChange() {
    mci_.MciSetVolume(VolumeSetting());
}

// The low byte of the scroll bar position.
std::uint8_t TForm1::VolumeSetting() const {
    // The bar's range is 0 to 100, so the mask leaves the value unchanged: 100 gives 100.
    return static_cast<std::uint8_t>(VolumeScrollBar->value() & 0xFF);
}

} // namespace tovrik
