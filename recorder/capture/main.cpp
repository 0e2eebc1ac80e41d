/*
 * TFormMain is the recorder's fixed-size main window. It owns the capture engine (capture_), the
 * recording session (session_) and the painter of its pictures (graph_), and it serves as the
 * engine's CaptureView. The constructor builds the controls, then the menu, then FormCreate reads
 * the settings, opens the input device and starts two timers. TimerRec runs every 100 ms: it ticks
 * the capture engine, which calls back BlockRecorded and DrawMeters. TimerStatus runs every 500
 * ms: it renews the work-folder lock and reports the session's status in the panels. Closing goes
 * through FormCloseQuery, and EndPolitely retries every 100 ms while a save, an editor command or
 * a Stop is still running.
 */
#include "recorder/capture/main.h"

#include "recorder/capture/Info.h"
#include "recorder/capture/LevelIcons.h"
#include "recorder/capture/Operations.h"
#include "recorder/capture/RecorderStatus.h"
#include "recorder/core/About.h"
#include "recorder/core/Colors.h"
#include "recorder/core/HelpFile.h"
#include "recorder/core/Painting.h"
#include "recorder/core/Settings.h"
#include "recorder/core/TextColor.h"
#include "recorder/core/WorkFiles.h"
#include "recorder/editor/Edit.h"
#include "recorder/editor/EditorGlyphs.h"
#include "recorder/export/MP3Save.h"
#include "recorder/export/SaveFilter.h"
#include "recorder/export/SaveSettings.h"
#include "recorder/platform/AccessibleValue.h"
#include "recorder/platform/MenuKey.h"
#include "recorder/platform/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QSessionManager>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <utility>

namespace tovrik {
namespace {

// The client area is fixed. The canvas picture and its view are made exactly this size, and the
// status bar sits below it.
constexpr int ClientWidth = 464;
constexpr int ClientHeightAboveStatusBar = 301;
constexpr int StatusBarHeight = 22;
// Panel widths from left to right. The loop in CreateControls puts their left edges at 0, 140, 250
// and 365, so they fill 455 of the 464 pixels. SetPanel uses panel 0 for the device name, 1 for
// the start time, 2 for the current or end time and 3 for the free space.
constexpr std::array<int, 4> PanelWidths{140, 110, 115, 90};
// Pixels between a panel's frame and its text.
constexpr int PanelTextIndent = 1;
// The title is set again when the window is restored, because the status tick shows the elapsed
// time in the title while the window is minimised.
const QString Title = QStringLiteral("Tovrik Recorder");
// The desktop's recording mixers, the first installed one is started:
// PulseAudio's volume control (on its input devices tab), its Qt version,
// GNOME's and KDE's sound settings.
struct Mixer {
    // BtnVolumeClick checks this name to see whether the mixer is installed.
    const char* Program;
    // What BtnVolumeClick starts once the program is found installed.
    const char* CommandLine;
};
// The order matters: BtnVolumeClick stops at the first installed entry, even when that one fails
// to start.
constexpr std::array<Mixer, 4> Mixers{{
    {"pavucontrol", "pavucontrol --tab=4"},
    {"pavucontrol-qt", "pavucontrol-qt"},
    {"gnome-control-center", "gnome-control-center sound"},
    {"systemsettings", "systemsettings kcm_pulseaudio"},
}};
// Shown only when none of the Mixers is installed.
const std::string NoMixerText =
    "No sound mixer is installed. Install pavucontrol, pavucontrol-qt, GNOME Settings or "
    "KDE System Settings to set the recording level.";

// A navy rectangle outline with a clear fill, drawn above the canvas. Its
// mask keeps it to a band along its edges, so that the meters repainted under
// it ten times a second do not repaint it too.
class FrameShape : public QWidget {
public:
    // Made as a child of the canvas view at a fixed place; the frame never moves after it is
    // created.
    FrameShape(const QRect& place, QWidget* parent) : QWidget(parent) {
        setGeometry(place);
        // Clicks reach the canvas and the controls under the frame.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The region left after subtraction is a 2-pixel band. For the 461x113 frame, the hole is
        // the 457x109 rectangle at (2,2).
        setMask(QRegion(rect()) - QRegion(rect().adjusted(2, 2, -2, -2)));
    }

protected:
    // The mask clips painting to the band, so only the outline drawn here ever shows.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QColor(0, 0, 128));
        // The rectangle is shrunk by one pixel on the right and bottom so that QPainter's 1-pixel
        // outline stays inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The label keeps its text's natural size at a fixed position, and clicks pass through it to what
// lies below.
QLabel* makeLabel(const QString& text, const QPoint& place, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->move(place);
    label->adjustSize();
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Buttons are placed at absolute coordinates on the canvas view, not through a layout.
QPushButton* makeButton(const QString& text, const QRect& place, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(place);
    return button;
}

// The current time of day in the system's long time format, without the
// time zone that Qt's long format adds.
QString timeOfDay(const QDateTime& moment) {
    // The system's long time format.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Every 't' is dropped from the format. For example, "h:mm:ss AP t" becomes "h:mm:ss AP ", and
    // trimmed() then removes the trailing space.
    format.remove(QLatin1Char('t'));
    return moment.time().toString(format.trimmed());
}

} // namespace

// Paints a QImage at its top-left corner, and fills the rest of the widget with the window colour.
PictureView::PictureView(const QImage& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
    // Qt does not clear the background before paintEvent, so the code below must paint every pixel
    // the picture leaves uncovered.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
    // Whatever the picture does not cover (none once the layout has sized it).
    const QRect covered(QPoint(0, 0), LogicalSize(picture_));
    // This is the usual case, and it skips the region arithmetic.
    if (covered.contains(rect()))
        return;
    // Subtracting the covered rectangle leaves at most an L-shaped strip, made of separate
    // rectangles.
    for (const QRect& part : QRegion(rect()) - covered)
        painter.fillRect(part, palette().window());
}

// The session gets a callback that runs pending events, and graph_ gets the three pictures plus a
// callback that repaints the views showing them.
TFormMain::TFormMain(SharedState& state, RecorderServices services, QWidget* parent)
    : QMainWindow(parent), state_(state), services_(services),
      timerMessages_(services.UserDialogs, *this),
      canvas_(ClientWidth, ClientHeightAboveStatusBar, QImage::Format_RGB32),
      timeBar_(429, 21, QImage::Format_RGB32), chart_(431, 75, QImage::Format_RGB32),
      capture_(state, services.AudioIn, timerMessages_, *this),
      session_(state, capture_, services.AudioIn, services.Machine, *this,
               [] { QCoreApplication::processEvents(); }),
      graph_(state, MainWindowSurface{canvas_, timeBar_, chart_},
             [this](const SurfaceChange& change) { SurfaceChanged(change); }) {
    // The menu and FormCreate depend on the widgets made here, for example CmbBoxTime and the
    // timers.
    CreateControls();
    CreateMenu();
    // FormCreate opens the device and starts the timers, so it comes last.
    FormCreate();
}

// Owned dialogs, the lock and the listeners are released through their unique_ptr members.
TFormMain::~TFormMain() = default;

// Builds every control as a child of the canvas view, at fixed pixel places over the pictures that
// graph_ draws.
void TFormMain::CreateControls() {
    // With no maximise button and the fixed-size hint, the window keeps the size that showEvent
    // fixes.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QFont font("Microsoft Sans Serif");
    font.setPixelSize(11);
    setFont(font);

    // Filled before the views exist, so the first paint shows white rather than uninitialised
    // pixels.
    canvas_.fill(Qt::white);
    timeBar_.fill(Qt::white);
    canvasView_ = new PictureView(canvas_, this);
    canvasView_->setFixedSize(ClientWidth, ClientHeightAboveStatusBar);
    setCentralWidget(canvasView_);
    // Every control below is a child of the canvas view, so it lies over the picture.
    QWidget* client = canvasView_;

    Shape1 = new FrameShape(QRect(2, 2, 461, 113), client);
    Shape2 = new FrameShape(QRect(2, 118, 461, 183), client);
    LabAudioDeviceControl = makeLabel("Audio Device Control", QPoint(150, 2), client);
    LabRecordingControl = makeLabel(QString::fromUtf8("录音控制"), QPoint(158, 120), client);

    // Read-only: only ShowDeviceName writes this field.
    EditInDev = new QLineEdit(client);
    EditInDev->setGeometry(18, 78, 123, 21);
    EditInDev->setReadOnly(true);
    EditInDev->setFrame(false);
    EditInDev->setToolTip(QString::fromUtf8("活动的音频设置或来源"));

    BtnVolume = makeButton("Control", QRect(158, 76, 66, 24), client);
    BtnVolume->setIcon(MakeToolGlyph(ToolGlyph::Mixer));
    BtnVolume->setIconSize(QSize(16, 16));
    BtnVolume->setToolTip(QString::fromUtf8("录音控制"));
    connect(BtnVolume, &QPushButton::clicked, this, &TFormMain::BtnVolumeClick);

    LabDCReduce = makeLabel("DC Offset", QPoint(388, 66), client);
    LabReduce = makeLabel("Reduce", QPoint(400, 81), client);
    // Connected to clicked rather than toggled, so only a user's click applies or clears the DC
    // reduction.
    ChBoxDC = new QCheckBox(client);
    ChBoxDC->setGeometry(384, 80, 15, 17);
    ChBoxDC->setToolTip(QString::fromUtf8("减少直流偏移"));
    connect(ChBoxDC, &QCheckBox::clicked, this, &TFormMain::ChBoxDCClick);

    chart_.fill(Qt::white);
    // This first place is replaced by graph_'s ChartWave place in each FormPaint.
    ChartWave = new PictureView(chart_, client);
    ChartWave->setGeometry(16, 134, 431, 75);

    // FormPaint moves this view to graph_'s ImageTime place in the same way.
    ImageTime = new PictureView(timeBar_, client);
    ImageTime->setGeometry(16, 228, 429, 21);

    CmbBoxTime = new QComboBox(client);
    CmbBoxTime->setGeometry(18, 270, 123, 21);
    CmbBoxTime->setToolTip(QString::fromUtf8("录音模式"));
    for (std::string_view item : RecordingModeItems())
        CmbBoxTime->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
    // activated is emitted only for a user's choice. The setCurrentIndex call in FormCreate
    // therefore applies the mode itself.
    connect(CmbBoxTime, &QComboBox::activated, this, &TFormMain::CmbBoxTimeChange);

    QFont timeFont = font;
    timeFont.setPixelSize(19);
    // The grey copy sits one pixel right of and below the navy copy, giving the read-out a shadow.
    // Every code path that sets one of them sets both.
    LabTime0 = makeLabel("00:00:00", QPoint(153, 269), client);
    LabTime0->setFont(timeFont);
    // At least 70 pixels wide, so that "00:00:00" in the 19-pixel font is not clipped before its
    // text changes.
    LabTime0->resize(std::max(70, LabTime0->sizeHint().width()), 24);
    SetTextColor(*LabTime0, QColor(192, 192, 192));
    LabTime = makeLabel("00:00:00", QPoint(152, 268), client);
    LabTime->setFont(timeFont);
    LabTime->resize(std::max(70, LabTime->sizeHint().width()), 24);
    SetTextColor(*LabTime, QColor(0, 0, 128));

    BtnRecord = makeButton("Record", QRect(232, 268, 66, 24), client);
    connect(BtnRecord, &QPushButton::clicked, this, &TFormMain::BtnRecordClick);
    BtnStop = makeButton("Stop", QRect(308, 268, 66, 24), client);
    connect(BtnStop, &QPushButton::clicked, this, &TFormMain::BtnStopClick);
    BtnEdit = makeButton("Edit", QRect(384, 268, 66, 24), client);
    BtnEdit->setToolTip(QString::fromUtf8("编辑并保存"));
    connect(BtnEdit, &QPushButton::clicked, this, &TFormMain::BtnEditClick);
    // Record and Stop from the keyboard, wherever the focus is in the window.
    const auto commandKey = [this](const QKeySequence& keys, void (TFormMain::*handler)()) {
        auto* shortcut = new QShortcut(keys, this);
        // With WindowShortcut, the key works from any focused child of this window, but not from
        // another window such as a modal dialog.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    commandKey(QKeySequence(Qt::CTRL | Qt::Key_R), &TFormMain::BtnRecordClick);
    commandKey(QKeySequence(Qt::CTRL | Qt::Key_Period), &TFormMain::BtnStopClick);
    // Escape is a second key for Stop, next to Ctrl+period.
    commandKey(QKeySequence(Qt::Key_Escape), &TFormMain::BtnStopClick);

    // The panels are placed by hand at their borders: the status bar's own
    // layout would shift each one by its margins and spacing.
    QStatusBar* bar = statusBar();
    // The status bar's height is fixed at 22 and it has no grip, matching the window's fixed size.
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(StatusBarHeight);
    // The running left edge of each panel: 0, 140, 250, then 365.
    int panelLeft = 0;
    // PanelWidths is indexed with StatusPanels' size, so the two arrays must have the same length
    // (4).
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        QLabel* panel = new QLabel(bar);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(PanelTextIndent);
        panel->setGeometry(panelLeft, 0, PanelWidths[i], StatusBarHeight);
        panelLeft += PanelWidths[i];
        StatusPanels[i] = panel;
    }

    // Must come after LabTime exists, because the time value copies its geometry.
    CreateMeterValues(client);
    NameControls();

    // The timers are created here but started only at the end of FormCreate, once the engine and
    // the forms exist.
    TimerRec = new QTimer(this);
    TimerRec->setInterval(100);
    connect(TimerRec, &QTimer::timeout, this, &TFormMain::TimerRecTimer);
    TimerStatus = new QTimer(this);
    TimerStatus->setInterval(500);
    connect(TimerStatus, &QTimer::timeout, this, &TFormMain::TimerStatusTimer);
}

// The four meter rows get no geometry here; PlaceMeterValues sizes them after graph_ has laid out
// the meters.
void TFormMain::CreateMeterValues(QWidget* client) {
    // The meters are drawn on the canvas; these widgets, which draw nothing
    // and let the mouse through, lie over their rows and give screen readers
    // each row's value.
    const struct {
        const char* Name;
        double Minimum;
        // Pointer to the ChannelReading field this row reports, either its level or its DC offset.
        double ChannelReading::*Value;
        // Chooses the right channel's reading instead of the left's.
        bool Right;
    } meters[] = {
        {"Input Signal Level, % (left)", 0, &ChannelReading::Level, false},
        {"Input Signal Level, % (right)", 0, &ChannelReading::Level, true},
        {"DC Offset, % (left)", -100, &ChannelReading::DcOffset, false},
        {"DC Offset, % (right)", -100, &ChannelReading::DcOffset, true},
    };
    for (std::size_t i = 0; i < std::size(meters); ++i) {
        const auto& meter = meters[i];
        auto* row = new QWidget(client);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The meters are read fresh on each query, with the DC checkbox's current state, so the
        // value is never stale.
        const auto value = [this, meter] {
            const MeterReading reading = ReadMeters(state_, ChBoxDC->isChecked());
            return (meter.Right ? reading.Right : reading.Left).*meter.Value;
        };
        // The range runs from the row's minimum (0 for level, -100 for DC offset) up to 100. A
        // value of 12.34 reads as "12.3 %".
        ExposeValue(*row, {QAccessible::Indicator,
                           meter.Minimum,
                           100,
                           0.1,
                           value,
                           [value] { return QString::number(value(), 'f', 1) + " %"; },
                           {}});
        row->setAccessibleName(QString::fromLatin1(meter.Name));
        meterValues_[i] = row;
    }
    // The time read-out likewise, in seconds: Qt's own interface of the
    // label would hide a value.
    timeValue_ = new QWidget(client);
    // Lies over the time read-out and lets clicks through, like the meter rows.
    timeValue_->setAttribute(Qt::WA_TransparentForMouseEvents);
    timeValue_->setGeometry(LabTime->geometry());
    // The range runs from 0 to 36000 seconds, that is 10 hours. The value is parsed back from
    // LabTime's text, so it always matches what is shown.
    ExposeValue(*timeValue_,
                {QAccessible::Indicator,
                 0,
                 36000,
                 1,
                 [this] { return double(SecondsOfElapsedText(LabTime->text().toStdString())); },
                 [this] { return LabTime->text(); },
                 {}});
    timeValue_->setAccessibleName(QString::fromUtf8("录音时间"));
}

// Rows 0 and 1 cover the level meter and rows 2 and 3 the DC meter. Each meter's height is split
// in two, the left channel on top (i even) and the right below. For example, Top 40 and Bottom 61
// give rows of 10 at 40 and 50, and integer division drops the odd pixel.
void TFormMain::PlaceMeterValues() {
    for (std::size_t i = 0; i < meterValues_.size(); ++i) {
        // graph_ sets these edges in PaintWindow, so FormPaint calls this only after painting.
        const Edges& meter = i < 2 ? graph_.LevelMeter : graph_.DcMeter;
        const int rowHeight = (meter.Bottom - meter.Top) / 2;
        meterValues_[i]->setGeometry(meter.Left, meter.Top + (i % 2) * rowHeight,
                                     meter.Right - meter.Left, rowHeight);
    }
}

void TFormMain::NameControls() {
    NameForScreenReaders(*EditInDev, QString::fromUtf8("音频设备"));
    NameForScreenReaders(*ChBoxDC, QStringLiteral("DC Offset Reduce"));
    NameForScreenReaders(*CmbBoxTime, QString::fromUtf8("录音模式"));
    NameForScreenReaders(*ChartWave, QString::fromUtf8("电平图"));
    NameForScreenReaders(*ImageTime, QString::fromUtf8("时间条"));
    // Each button's screen-reader name is its own caption.
    for (QPushButton* button : {BtnVolume, BtnRecord, BtnStop, BtnEdit})
        NameForScreenReaders(*button, button->text());
    // Their keys stand in for the hint they have not.
    BtnRecord->setAccessibleDescription(QStringLiteral("Ctrl+R"));
    BtnStop->setAccessibleDescription(QStringLiteral("Ctrl+., Esc"));
}

void TFormMain::CreateMenu() {
    menuFile = menuBar()->addMenu(QString::fromUtf8("文件(&F)"));
    // The Save As item is enabled or disabled each time the menu opens, according to the
    // recorder's state then.
    connect(menuFile, &QMenu::aboutToShow, this, &TFormMain::menuFileClick);
    menuSaveAs = menuFile->addAction(QString::fromUtf8("另存为...(&A)"));
    connect(menuSaveAs, &QAction::triggered, this, &TFormMain::menuSaveAsClick);
    menuExplorer = menuFile->addAction(QString::fromUtf8("打开资源管理器(&E)"));
    connect(menuExplorer, &QAction::triggered, this, &TFormMain::menuExplorerClick);
    menuClose = menuFile->addAction(QString::fromUtf8("退出(&X)"));
    // Exit goes through closeEvent, so it passes the same FormCloseQuery questions as the title
    // bar's close button.
    connect(menuClose, &QAction::triggered, this, &QWidget::close);

    menuOptions = menuBar()->addMenu(QString::fromUtf8("选项(&O)"));
    menuPause = menuOptions->addAction(QString::fromUtf8("暂停录音(&P)"));
    menuPause->setCheckable(true);
    menuPause->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(menuPause, &QAction::triggered, this, &TFormMain::menuPauseClick);
    // The check mark is read from the recorder each time the menu opens, because a Pause can also
    // end in ways other than this item.
    connect(menuOptions, &QMenu::aboutToShow, this,
            [this] { menuPause->setChecked(state_.Recorder.IsPaused()); });
    menuOptions->addSeparator();
    menuSaveSettings = menuOptions->addAction(QString::fromUtf8("设置另存为...(&S)"));
    connect(menuSaveSettings, &QAction::triggered, this, &TFormMain::menuSaveSettingsClick);
    menuOptions->addSeparator();
    menuSkin = menuOptions->addAction(QString::fromUtf8("窗口颜色...(&C)"));
    connect(menuSkin, &QAction::triggered, this, &TFormMain::menuSkinClick);

    menuHelp = menuBar()->addMenu(QString::fromUtf8("帮助(&H)"));
    TovrikRecorderHelp = menuHelp->addAction(QString::fromUtf8("帮助内容(&H)"));
    TovrikRecorderHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(TovrikRecorderHelp, &QAction::triggered, this, &TFormMain::TovrikRecorderHelpClick);
    menuAbout = menuHelp->addAction(QString::fromUtf8("关于(&A)"));
    connect(menuAbout, &QAction::triggered, this, &TFormMain::menuAboutClick);
    OpenMenuBarOnF10(*menuBar());
}

// The order of start-up matters: the work folder is fixed and locked before any work file is
// touched, the settings come before the mode and the output folder, and the capture buffers are
// allocated before the device opens.
void TFormMain::FormCreate() {
    iconLevel_ = 0;
    levelIcons_ = MakeLevelIcons(devicePixelRatio());
    // The last level icon serves as the normal window icon; ApplicationRestore sets it back.
    setWindowIcon(levelIcons_.back());
    setWindowTitle(Title);

    // Fixed before the lock is taken, because the lock is taken on this folder.
    FixWorkFolder(state_, services_.Machine);
    // Before any work file is looked at: a capture file of a recorder that
    // runs is no leftover, and its files are not this one's to delete.
    workFolderLock_ = std::make_unique<WorkFolderLock>(state_.WorkFolder);
    // A socket in the work folder: when a request arrives on it, BringForward is called.
    showRequests_ = std::make_unique<ShowRequestListener>(
        (std::filesystem::path(state_.WorkFolder) / ShowSocketTitle).string(),
        [this] { BringForward(); });
    SetWorkFileNames(state_);
    state_.ProgramDrive = ProgramDriveOf(services_.Machine.programPath());
    settingsFile_ =
        ChooseSettingsFile(services_.Machine.programPath(), services_.Machine.configFolder());
    // A problem in the settings is shown in a box, and start-up goes on with whatever ReadSettings
    // returned.
    const SettingsRead settings = ReadSettings(state_, settingsFile_);
    if (!settings.problem.empty())
        services_.UserDialogs.message(settings.problem);
    const int modeIndex = settings.recordingModeIndex;
    CmbBoxTime->setCurrentIndex(modeIndex);
    ApplyRecordingMode(state_, modeIndex);
    FixOutputFolder(state_);
    // A capture file left by a crash is the user's recording: it is kept
    // under its own name and offered once the window shows.
    keptAtStart_ = TidyWorkFolderAtStart(state_);
    // Lets the window system handle pending events before the device is opened.
    QCoreApplication::processEvents();

    // The buffers must exist before OpenCapture queues them on the device.
    capture_.AllocateCaptureBuffers();
    capture_.OpenCapture();
    LoadSchemeColors(state_);

    formAbout_ = std::make_unique<TFormAbout>(services_.UserDialogs, this);
    formColors_ = std::make_unique<TFormColors>(state_, this);
    formInfo_ = std::make_unique<TFormInfo>(state_, services_.UserDialogs, this);
    formSaveSettings_ = std::make_unique<TFormSaveSettings>(state_, this);
    formProgress_ = std::make_unique<TFormProgress>(this);
    // Every finished save writes the settings through KeepSettings.
    saveFlow_ = std::make_unique<SaveFlow>(state_, services_.UserDialogs, *formProgress_,
                                           EncoderLibraryPaths(services_.Machine.programPath()),
                                           [this] { KeepSettings(); });
    formEdit_ = std::make_unique<TFormEdit>(
        state_,
        EditorServices{services_.AudioOut, services_.UserDialogs, services_.Machine,
                       [this] { formInfo_->exec(); }, [this] { formInfo_->ReturnToCaptureFile(); },
                       [this] {
                           formSaveSettings_->exec();
                           KeepSettings();
                       },
                       [this] { KeepSettings(); }},
        this);

    // Started only after every form exists, because both timer handlers use saveFlow_, formEdit_
    // and the engine.
    TimerRec->start();
    TimerStatus->start();

    // The signals connected here exist only for a GUI application object; any other kind of
    // application connects neither.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // When the desktop session ends, recording stops without questions; see SessionEnding.
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { SessionEnding(); });
        connect(application, &QCoreApplication::aboutToQuit, this, &TFormMain::EndPolitely);
    }
}

// The size, centring and pixel-ratio tracking are set up on the first show only. Later shows, such
// as after a restore, only pass through to QMainWindow.
void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // With SetFixedSize, the layout pins the window to its size hint, so it cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    CentreOnScreen(*this);
    FollowPixelRatio();
    if (QWindow* window = windowHandle()) {
        // A new screen triggers a repaint only if its pixel ratio differs, because only then is
        // the canvas rebuilt blank.
        connect(window, &QWindow::screenChanged, this, [this] {
            if (FollowPixelRatio()) {
                FormPaint();
                graph_.RedrawTimeBar();
            }
        });
    }
    FormShow();
    FormPaint();
    // Queued, so that the offer appears only after the window is on screen and the event loop
    // runs.
    if (!keptAtStart_.Path.empty() || !keptAtStart_.Error.empty())
        QMetaObject::invokeMethod(this, &TFormMain::OfferRecoveredRecording, Qt::QueuedConnection);
}

// Returns true only when it replaced the canvas. The new canvas is blank white, so the caller must
// repaint it. Only the canvas is rebuilt here.
bool TFormMain::FollowPixelRatio() {
    const qreal ratio = devicePixelRatio();
    if (canvas_.devicePixelRatio() == ratio)
        return false;
    canvas_ = ScaledPicture(ClientWidth, ClientHeightAboveStatusBar, ratio);
    canvas_.fill(Qt::white);
    return true;
}

void TFormMain::OfferRecoveredRecording() {
    // Taken by exchange, so the offer is made once even if this is queued again.
    const KeptCapture kept = std::exchange(keptAtStart_, KeptCapture{});
    if (!kept.Error.empty())
        services_.UserDialogs.message(kept.Error);
    if (kept.Path.empty())
        return;
    // If OfferRecovered returns false, the user is still told where the file was kept.
    if (!formInfo_->OfferRecovered(kept.Path)) {
        services_.UserDialogs.message("The recording was kept in " + kept.Path);
        return;
    }
    graph_.RedrawTimeBar();
    // Its length shows in the time read-out, as after a Stop.
    state_.ElapsedText = FormatElapsed(state_);
    LabTime0->setText(QString::fromStdString(state_.ElapsedText));
    LabTime->setText(QString::fromStdString(state_.ElapsedText));
}

// Also used by EndPolitely. The flag silences the close questions and makes KeepSettings report to
// stderr. Only the end time is shown, without the loss report box.
void TFormMain::SessionEnding() {
    endingWithoutQuestions_ = true;
    if (session_.Stop())
        ShowEndTime();
}

void TFormMain::RenewWorkFolderLock() {
    try {
        // Called every 500 ms from the status tick.
        workFolderLock_->Renew();
    } catch (const std::exception&) {
        // No folder to lock (it was removed and not made again), or another
        // recorder took the one made again: the old lock stays, and the
        // recording, if any, is kept by the status tick.
    }
}

// Called when a show request arrives. A minimised window is restored first, then raised.
void TFormMain::BringForward() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A modal dialog that is open is raised above the window, so it does not stay hidden behind
    // it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

// closed_ guards against a second end after the window has already closed.
void TFormMain::EndPolitely() {
    if (closed_)
        return;
    SessionEnding();
    // A save or an edit command runs inside a handler further down the
    // stack, over files the close would remove; the end waits for it.
    if (saveFlow_->Saving() || state_.Editor.EditorBusy() ||
        state_.Recorder.Phase() == RecorderPhase::Stopping) {
        // Tries again every 100 ms until none of the three is busy.
        QTimer::singleShot(100, this, &TFormMain::EndPolitely);
        return;
    }
    if (formEdit_->isVisible())
        formEdit_->CloseWithoutAsking();
    // endingWithoutQuestions_ is set by now, so FormCloseQuery asks nothing, and an unsaved
    // capture file is kept for the next start.
    close();
    QCoreApplication::quit();
}

void TFormMain::ListenForEndRequests() {
    // The int passed to the first callback is not used.
    endRequests_ =
        std::make_unique<EndRequests>([this](int) { EndPolitely(); }, [this] { StopForExit(); });
}

// Does nothing once the window has closed, because the session's files are already released by
// then.
void TFormMain::StopForExit() {
    if (closed_)
        return;
    session_.StopForExit();
}

void TFormMain::FormShow() {
    graph_.RedrawTimeBar();
    // The next TimerRec tick draws the time bar's background.
    state_.TimeBarRepaintPending = true;
}

// Repaints the whole canvas in the scheme's window colour, then re-places the child views and
// meter rows at the places graph_ has just computed.
void TFormMain::FormPaint() {
    const QColor windowColor(state_.WindowColor.Red, state_.WindowColor.Green,
                             state_.WindowColor.Blue);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, windowColor);
    setPalette(palette);
    graph_.PaintWindow(CmbBoxTime->currentText());
    const Place& chart = graph_.ChartWave;
    ChartWave->setGeometry(chart.Left, chart.Top, chart.Width, chart.Height);
    const Place& timeBar = graph_.ImageTime;
    ImageTime->setGeometry(timeBar.Left, timeBar.Top, timeBar.Width, timeBar.Height);
    PlaceMeterValues();
    ApplyTextColor();
    // The whole canvas is marked dirty, as a logical-pixel rectangle, along with the time bar.
    SurfaceChanged({QRect(QPoint(0, 0), LogicalSize(canvas_)), true});
}

// graph_ reports which of its pictures changed. Only those views are scheduled for repaint, the
// canvas only within the changed area.
void TFormMain::SurfaceChanged(const SurfaceChange& change) {
    if (!change.CanvasArea.isEmpty())
        canvasView_->update(change.CanvasArea);
    if (change.TimeBar)
        ImageTime->update();
    if (change.Chart)
        ChartWave->update();
}

void TFormMain::ApplyTextColor() {
    // The four labels on the canvas follow the scheme's text colour; the time read-out keeps its
    // own colours.
    for (QLabel* label : {LabReduce, LabDCReduce, LabAudioDeviceControl, LabRecordingControl})
        SetTextColor(*label, graph_.TextColor);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// Returns false to keep the window open. Past the questions, the rest of this method runs in a
// fixed order: drain the capture, save the settings, release the capture file and delete the work
// files, then stop the timers.
bool TFormMain::FormCloseQuery() {
    // The save runs inside this window's handlers; it must end first.
    if (saveFlow_->Saving())
        return false;
    // A Stop that lets messages run finishes first.
    if (state_.Recorder.Phase() == RecorderPhase::Stopping)
        return false;
    // These questions are skipped when the session is ending or the end was requested from
    // outside.
    if (!endingWithoutQuestions_) {
        if (state_.Recorder.IsRecording()) {
            if (!services_.UserDialogs.askYesNo("Are you sure you want to interrupt recording?"))
                return false;
            // Stopped as Stop stops it, so that it can still be saved.
            BtnStopClick();
        }
        if (!MayLoseRecording())
            return false;
    }
    // Drains the complete buffers into the file before the file is released.
    capture_.CloseCapture();
    // A file error of that last drain must be seen before the window goes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    KeepSettings();
    QCoreApplication::processEvents();
    // The capture file is deleted only as the file this recorder holds.
    const std::optional<FileIdentity> ownCapture =
        state_.AudioStream ? state_.AudioStream->identity() : std::nullopt;
    // The capture file is released before the work files are deleted.
    state_.AudioStream.reset();
    QCoreApplication::processEvents();
    SetWorkFileNames(state_);
    // Left unsaved at the end of the session or on a signal, the capture
    // file (with its ring record) stays for the next start to keep and
    // offer; the editor's files are gone once it is closed, and any left are
    // removed at start.
    if (!(endingWithoutQuestions_ && state_.RecordingUnsaved))
        DeleteWorkFiles(state_, ownCapture);
    TimerRec->stop();
    TimerStatus->stop();
    // Guards EndPolitely, StopForExit and the return from the editor against acting after the
    // close.
    closed_ = true;
    return true;
}

// Returns true when the recording may be dropped. With LengthBlocks at 0 or 1, or nothing unsaved,
// it returns true at once without asking.
bool TFormMain::MayLoseRecording() {
    // Below two Blocks there is nothing Save As could save.
    if (!state_.RecordingUnsaved || state_.LengthBlocks <= 1)
        return true;
    switch (services_.UserDialogs.askSaveDiscardCancel("The recording has not been saved.")) {
    case Dialogs::UnsavedAnswer::Save:
        // Saving lets the close go on only if the save succeeds.
        return SaveRecordingAs();
    case Dialogs::UnsavedAnswer::Discard:
        return true;
    case Dialogs::UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

// Tracks minimising in state_.IsMinimised, which the timers read to show the level icon and the
// elapsed time.
void TFormMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A restore is handled only if the window was minimised before, not on other state changes.
    if (isMinimized())
        ApplicationMinimize();
    else if (state_.IsMinimised)
        ApplicationRestore();
}

void TFormMain::ApplicationMinimize() {
    state_.IsMinimised = true;
}

// Undoes what the timers show while the window is minimised: the elapsed time in the title and the
// level icon.
void TFormMain::ApplicationRestore() {
    setWindowTitle(Title);
    state_.IsMinimised = false;
    setWindowIcon(levelIcons_.back());
}

// The 100 ms tick.
void TFormMain::TimerRecTimer() {
    if (state_.TimeBarRepaintPending) {
        graph_.DrawTimeBarBackground();
        state_.TimeBarRepaintPending = false;
    }
    // With no device name, the engine is not ticked and the meters and icon stay as they are.
    if (state_.DeviceName.empty())
        return;
    // CaptureTick may call back BlockRecorded, DrawMeters or RecordingEnded before it returns.
    capture_.CaptureTick();
    StoreDcHistory(state_);
    // Computed on every tick, but shown only while the window is minimised.
    iconLevel_ = LevelIconIndex(state_.PeakLeft, state_.PeakRight);
    if (state_.IsMinimised)
        setWindowIcon(levelIcons_[static_cast<std::size_t>(iconLevel_)]);
}

// The 500 ms tick.
void TFormMain::TimerStatusTimer() {
    RenewWorkFolderLock();
    // The input device stays closed while the editor is open, and while a
    // Stop finishes.
    if ((formEdit_ && formEdit_->isVisible()) || state_.Recorder.Phase() == RecorderPhase::Stopping)
        return;
    const StatusReport report = session_.StatusTick();
    // Also when the device went away during a recording.
    CmbBoxTime->setEnabled(!report.Recording);
    if (!report.DeviceSelected) {
        ShowNoDevice(report);
        return;
    }
    // Panel 3 shows the free space, formatted with the locale's decimal point.
    SetPanel(3, QString::fromStdString(
                    FormatFreeSpace(report.FreeBytes, QLocale().decimalPoint().toStdString())));
    if (report.Recording)
        ShowRecordingStatus(report);
}

// If the device went away and ended a recording, the end is shown. Its reason is shown only when
// there is one, and both meters are then cleared.
void TFormMain::ShowNoDevice(const StatusReport& report) {
    if (report.RecordingEnded) {
        ShowRecordingEnd(timerMessages_);
        if (!report.StopReason.empty())
            timerMessages_.message(report.StopReason);
    }
    graph_.ClearLevelMeter();
    graph_.ClearDcMeter();
}

void TFormMain::ShowRecordingStatus(const StatusReport& report) {
    UpdateTimeDisplay();
    // While the window is minimised, its title shows the elapsed time, which ApplicationRestore
    // replaces.
    if (state_.IsMinimised)
        setWindowTitle(QString::fromStdString(state_.ElapsedText));
    if (report.RecordingEnded) {
        ShowRecordingEnd(timerMessages_);
        timerMessages_.message(report.StopReason);
    }
    // A longer time scale needs the scale redrawn before the bar is redrawn.
    if (report.TimeScaleGrew) {
        graph_.DrawTimeScale(CmbBoxTime->currentText());
        graph_.RedrawTimeBar();
    }
    if (report.LoopCompleted)
        graph_.RedrawTimeBar();
}

// Both time labels get the same text.
void TFormMain::UpdateTimeDisplay() {
    const QString elapsed = QString::fromStdString(state_.ElapsedText);
    LabTime0->setText(elapsed);
    LabTime->setText(elapsed);
    const QDateTime now = QDateTime::currentDateTime();
    SetPanel(2, "Current-" + timeOfDay(now));
    // Once the loop has wrapped, the start shown is now minus the loop length. For example,
    // LoopMinutes 30 at 14:00:00 shows "Start-13:30:00".
    if (state_.LoopMode && state_.LoopWrapped)
        SetPanel(1, "Start-" + timeOfDay(now.addSecs(-60LL * state_.LoopMinutes)));
}

// Starts a new recording only when the recorder is idle, no save is running and any unsaved
// recording may be lost.
void TFormMain::BtnRecordClick() {
    // A new recording would replace the capture file a save is reading.
    if (!state_.Recorder.Idle() || saveFlow_->Saving())
        return;
    // The question lets messages run: look again after it.
    if (!MayLoseRecording() || !state_.Recorder.Idle() || saveFlow_->Saving())
        return;
    // NoDevice leaves the display as it was; every other result clears it, and only Started sets
    // the start time.
    const RecordStart start = session_.Record(services_.UserDialogs);
    if (start == RecordStart::NoDevice)
        return;
    ClearRecordingDisplay();
    if (start == RecordStart::Started)
        SetPanel(1, "Start-" + timeOfDay(QDateTime::currentDateTime()));
}

// Clears the time bar, the chart history and the chart's lines.
void TFormMain::ClearRecordingDisplay() {
    graph_.RedrawTimeBar();
    graph_.ClearHistory();
    graph_.ClearChartLines();
}

void TFormMain::BtnStopClick() {
    // Stop returns false when there was nothing to stop. Then no end time or loss report appears.
    if (session_.Stop())
        ShowRecordingEnd(services_.UserDialogs);
}

void TFormMain::menuPauseClick() {
    // One command for both: a Pause is made only if there was no Pause to resume.
    if (!session_.Resume())
        session_.Pause();
    menuPause->setChecked(state_.Recorder.IsPaused());
}

// Takes the Dialogs to use, so that the timer paths pass timerMessages_ and Stop passes the user
// dialogs.
void TFormMain::ShowRecordingEnd(Dialogs& dialogs) {
    ShowEndTime();
    const std::string lossReport = session_.InputLossReport();
    if (!lossReport.empty())
        dialogs.message(lossReport);
}

void TFormMain::ShowEndTime() {
    SetPanel(2, "End - " + timeOfDay(QDateTime::currentDateTime()));
}

// The editor works on the capture file, so the input device is closed for as long as the editor is
// open, and reopened after it.
void TFormMain::BtnEditClick() {
    if (!state_.Recorder.Idle() || saveFlow_->Saving())
        return;
    // A capture file that does not exist means there is nothing to edit; the device stays open.
    if (!std::filesystem::exists(state_.CaptureFileName)) {
        services_.UserDialogs.message("No sound recorded.");
        return;
    }
    capture_.CloseCapture();
    // The editor runs modally; the program may be asked to end while it is open.
    formEdit_->exec();
    // The program was asked to end while the editor was open.
    if (closed_)
        return;
    // The chart is drawn again whole from the cleared history: its clip
    // marks would otherwise stay until the next recording's first tick.
    ClearRecordingDisplay();
    // The display returns to its empty state before the device is opened again.
    graph_.ClearChart();
    LabTime->setText("00:00:00");
    LabTime0->setText("00:00:00");
    SetPanel(1, QString());
    SetPanel(2, QString());
    capture_.OpenCapture();
}

// A failed write is never fatal; it is only reported.
void TFormMain::KeepSettings() {
    try {
        WriteSettings(state_, settingsFile_, CmbBoxTime->currentIndex());
    } catch (const FileError& error) {
        // While the program ends unasked, a box would hold the end up.
        if (endingWithoutQuestions_)
            std::cerr << error.what() << '\n';
        else
            services_.UserDialogs.message(error.what());
    }
}

// The user chose a recording mode. It is applied and saved, and the time scale, the bar's
// background and the bar are redrawn for it.
void TFormMain::CmbBoxTimeChange() {
    ApplyRecordingMode(state_, CmbBoxTime->currentIndex());
    KeepSettings();
    graph_.DrawTimeScale(CmbBoxTime->currentText());
    graph_.DrawTimeBarBackground();
    graph_.RedrawTimeBar();
}

// When the box is unchecked, both offsets are set back to 0, which stops the reduction.
void TFormMain::ChBoxDCClick() {
    if (ChBoxDC->isChecked()) {
        ApplyDcReduction(state_);
    } else {
        state_.DcOffsetLeft = 0;
        state_.DcOffsetRight = 0;
    }
}

void TFormMain::BtnVolumeClick() {
    // The mixer is not offered while the recorder is busy.
    if (!state_.Recorder.Idle())
        return;
    // Only the first installed mixer is tried. If it fails to start, that failure is reported and
    // no other mixer is tried.
    for (const Mixer& mixer : Mixers) {
        if (!services_.UserDialogs.isInstalled(mixer.Program))
            continue;
        if (!services_.UserDialogs.startProgram(mixer.CommandLine))
            services_.UserDialogs.message(std::string("Cannot start ") + mixer.CommandLine);
        return;
    }
    services_.UserDialogs.message(NoMixerText);
}

void TFormMain::menuFileClick() {
    // The same limit as MayLoseRecording: with fewer than 2 Blocks there is nothing to save.
    menuSaveAs->setEnabled(state_.Recorder.Idle() && state_.LengthBlocks >= 2 &&
                           !saveFlow_->Saving());
}

void TFormMain::menuSaveAsClick() {
    SaveRecordingAs();
}

// Returns whether the save succeeded.
bool TFormMain::SaveRecordingAs() {
    if (!state_.Recorder.Idle() || state_.LengthBlocks <= 1)
        return false;
    // The length is taken before the dialog lets messages run.
    const std::uint32_t to = state_.LengthBlocks;
    const bool saved =
        saveFlow_->Save({.From = 1,
                         .To = to,
                         .Dialog = &SaveDialog1,
                         // The dialog let messages run: a recording may have started.
                         .StillMaySave = [this] { return state_.Recorder.Idle(); },
                         // The recording as captured, whatever the editor did.
                         .Runs = [this] { return session_.RecordingRuns(); },
                         .BeforeRun = nullptr,
                         .AfterRun = nullptr});
    // The recording counts as saved only if its length is still what was saved. For example, if
    // `to` was 500 and LengthBlocks is now 20, the flag stays set.
    if (saved && to == state_.LengthBlocks)
        state_.RecordingUnsaved = false;
    return saved;
}

void TFormMain::menuSaveSettingsClick() {
    // The writer reads the format while it runs.
    if (saveFlow_->Saving())
        return;
    // The save filter is rebuilt from the format chosen in this dialog.
    formSaveSettings_->exec();
    KeepSettings();
    BuildSaveFilter();
}

void TFormMain::BuildSaveFilter() {
    // Fits SaveDialog1's file filter to the current save format.
    ApplySaveFilter(state_.SaveFormat, SaveDialog1);
}

void TFormMain::menuExplorerClick() {
    services_.UserDialogs.openFolder(state_.OutputFolder);
}

void TFormMain::TovrikRecorderHelpClick() {
    OpenHelpFile(services_.UserDialogs, services_.Machine);
}

void TFormMain::menuAboutClick() {
    formAbout_->exec();
}

void TFormMain::menuSkinClick() {
    // After a colour change, the scheme is loaded again and the canvas and time bar are repainted
    // in it.
    formColors_->exec();
    KeepSettings();
    LoadSchemeColors(state_);
    FormPaint();
    graph_.RedrawTimeBar();
}

void TFormMain::ShowDeviceName(const std::string& name) {
    // Also called after every open attempt, so the field and panel 0 always show the latest name.
    EditInDev->setText(QString::fromStdString(name));
    // A name wider than the field shows its beginning, not its end.
    EditInDev->setCursorPosition(0);
    SetPanel(0, QString::fromStdString(name));
}

void TFormMain::BlockRecorded() {
    // The history is pushed before the time mark is drawn at the new position.
    graph_.PushHistory();
    graph_.DrawTimeMark();
}

void TFormMain::DrawMeters() {
    graph_.DrawLevelMeter();
    graph_.DrawDcMeter(ChBoxDC->isChecked());
    // The chart moves only while recording; the meters move whenever input arrives.
    if (state_.Recorder.IsRecording())
        graph_.RefreshChart();
}

void TFormMain::RecordingEnded() {
    // The engine calls this from within a timer tick, so the end is shown through timerMessages_,
    // as the status tick's ends are.
    ShowRecordingEnd(timerMessages_);
}

void TFormMain::SetPanel(int panel, const QString& text) {
    // The panel must be 0 to 3; it is converted unchecked to an index into the four panels.
    StatusPanels[static_cast<std::size_t>(panel)]->setText(text);
}

QString TFormMain::PanelText(int panel) const {
    // Reads the text of the same four panels that SetPanel writes.
    return StatusPanels[static_cast<std::size_t>(panel)]->text();
}

} // namespace tovrik
