/*
 * The sound editor window. TFormEdit builds a menu bar, tool bars and controls over an
 * EditorCanvas, and the canvas passes its paint, mouse, resize and key events back through
 * lambdas. The data lives in the shared state and in the document, view, graph, mouse, playback
 * and processing members; handlers change that data, then redraw through DrawWaveform,
 * SyncScrollBar and ShowSelectionStatus. A non-spontaneous show runs FormShow, which resets the
 * selection, builds level zero, opens playback and the work files, and starts a 100 ms timer that
 * drives the meter, progress bar, play cursor and a put-off close. Closing goes through done(),
 * which waits for a running command, asks before discarding edits, and runs FormClose.
 */
#include "recorder/editor/Edit.h"
#include "recorder/editor/EditorKeys.h"
#include "recorder/editor/PlayCursor.h"
#include "recorder/export/MP3Save.h"

#include "recorder/core/About.h"
#include "recorder/core/HelpFile.h"
#include "recorder/core/Painting.h"
#include "recorder/editor/EditorGlyphs.h"
#include "recorder/platform/AccessibleValue.h"
#include "recorder/platform/FocusFrame.h"
#include "recorder/platform/MenuKey.h"

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tovrik {
namespace {

// The constructor opens the window at 892 by 575 and keeps it no smaller than 780 by 450.
constexpr int InitialWidth = 892;
constexpr int InitialHeight = 575;
constexpr int MinimumWidth = 780;
constexpr int MinimumHeight = 450;
constexpr int PanelWidth = 150;
// Inside its one-pixel frame, each panel's text starts two pixels in.
constexpr int PanelTextIndent = 1;
// Tool buttons are 30 wide and set 32 apart, which leaves a two-pixel gap between neighbours.
constexpr int ToolButtonWidth = 30;
constexpr int ToolButtonHeight = 22;
constexpr int ToolButtonPitch = 32;
constexpr int ShapeSelectedHeight = 36;
constexpr int MarkerSize = 16;
// Default sizes, shared by the layout, the tool bars, the volume slider and the zoom buttons.
const EditorControlSizes Sizes{};

// Given to playback and processing so that queued events run during their long work. Whatever
// those events do, a close included, can happen inside the call.
void LetMessagesRun() {
    QCoreApplication::processEvents();
}

// Without auto-fill a child widget paints no background of its own, so the palette's Window colour
// would not show.
void FillWith(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// One tool button: the TFormEdit field that receives the button, its tooltip, its icon, and a
// handler that is connected only when it is not null.
struct ToolButtonEntry {
    QToolButton* TFormEdit::*Button;
    const char* Hint;
    ToolGlyph Glyph;
    void (TFormEdit::*Handler)() = nullptr;
};

} // namespace

// Mouse tracking delivers moves with no button held, so FormMouseMove also sees hovering. The
// opaque-paint attribute stops Qt from erasing first, so the paint handler must cover every pixel.
EditorCanvas::EditorCanvas(Handlers handlers, QWidget* parent)
    : QWidget(parent), handlers_(std::move(handlers)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EditorCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    handlers_.paint(painter);
}

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
    handlers_.press(*event);
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
    handlers_.move(*event);
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
    handlers_.release(*event);
}

void EditorCanvas::resizeEvent(QResizeEvent*) {
    handlers_.resized();
}

// A key the editor does not take goes to QWidget's handling, which passes it on to the parent.
void EditorCanvas::keyPressEvent(QKeyEvent* event) {
    if (!handlers_.key(*event))
        QWidget::keyPressEvent(event);
}

// graph_, mouse_ and playback_ hold references to members declared before them (document_, view_,
// canvas_). The widgets are created in order: menu, canvas, tool bars, controls. Tool bars and
// controls are parented to client_, so client_ must exist first, and saveFlow_ needs
// *formProgress_.
TFormEdit::TFormEdit(SharedState& state, EditorServices services, QWidget* parent)
    : QDialog(parent), state_(state), services_(std::move(services)), document_(state),
      graph_(state, document_, view_, canvas_), mouse_(state, view_),
      playback_(state, document_, services_.AudioOut, services_.UserDialogs, LetMessagesRun),
      processing_(state, document_, LetMessagesRun),
      volumeSlider_(Sizes.ImageVolumeLeft, Sizes.ImageVolumeWidth, Sizes.ImageHandleWidth) {
    setWindowTitle(QString::fromUtf8("声音编辑器"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(InitialWidth, InitialHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateMenu();
    layout->setMenuBar(Menu2);
    // The canvas hands over only what the editor uses. A press reports whether it was the left
    // button, a move reports whether the left button alone is held with no modifier, and a release
    // reports only x.
    client_ = new EditorCanvas(
        {[this](QPainter& painter) { graph_.PaintClient(painter); },
         [this](QMouseEvent& e) {
             FormMouseDown(e.button(), e.position().toPoint().x(), e.position().toPoint().y());
         },
         [this](QMouseEvent& e) {
             const bool onlyLeft = e.buttons() == Qt::LeftButton && e.modifiers() == Qt::NoModifier;
             FormMouseMove(onlyLeft, e.position().toPoint().x(), e.position().toPoint().y());
         },
         [this](QMouseEvent& e) { FormMouseUp(e.position().toPoint().x()); },
         [this] {
             if (state_.Editor.Shown())
                 FormResize();
         },
         [this](const QKeyEvent& e) { return FormKeyDown(e.key(), e.modifiers()); }},
        this);
    // The waveform holds the keyboard focus: its keys move the insertion
    // point, and Space plays wherever the focus is.
    client_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(client_);
    CreateToolBars();
    CreateControls();
    formAbout_ = std::make_unique<TFormAbout>(services_.UserDialogs, this);
    formProgress_ = std::make_unique<TFormProgress>(this);
    saveFlow_ = std::make_unique<SaveFlow>(state_, services_.UserDialogs, *formProgress_,
                                           EncoderLibraryPaths(services_.Machine.programPath()),
                                           services_.KeepSettings);

    // Space is a window shortcut, so it plays wherever the focus is inside the editor. The buttons
    // refuse focus so that none of them can take it.
    auto* playKey = new QShortcut(QKeySequence(Qt::Key_Space), this);
    playKey->setContext(Qt::WindowShortcut);
    connect(playKey, &QShortcut::activated, this, &TFormEdit::PlayKeyPress);

    // Started at the end of FormShow and stopped first in FormClose.
    TimerPlay = new QTimer(this);
    TimerPlay->setInterval(100);
    connect(TimerPlay, &QTimer::timeout, this, &TFormEdit::TimerPlayTimer);
}

TFormEdit::~TFormEdit() = default;

void TFormEdit::CreateMenu() {
    Menu2 = new QMenuBar(this);
    OpenMenuBarOnF10(*Menu2);
    // Each menu command is an action with an optional shortcut. It is connected only when a
    // handler is given.
    const auto item = [this](QMenu* menu, const char* caption, void (TFormEdit::*handler)(),
                             QKeySequence shortcut = {}) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setShortcut(shortcut);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    menuFile = Menu2->addMenu(QString::fromUtf8("文件 (&F)"));
    menuSaveAll = item(menuFile, "所有另存为...(&A)", &TFormEdit::menuSaveAllClick);
    menuSaveSelection = item(menuFile, "选区另存为...(&S)", &TFormEdit::menuSaveSelectionClick);
    menuFile->addSeparator();
    menuExplorer = item(menuFile, "打开资源管理器(&E)", &TFormEdit::menuExplorerClick);
    menuFile->addSeparator();
    menuExit = item(menuFile, "退出(&X)", &TFormEdit::menuExitClick);

    menuEdit = Menu2->addMenu(QString::fromUtf8("编辑(&E)"));
    menuUndo =
        item(menuEdit, "撤销(&U)", &TFormEdit::menuUndoClick, QKeySequence(Qt::CTRL | Qt::Key_Z));
    menuRedo =
        item(menuEdit, "重做(&R)", &TFormEdit::menuRedoClick, QKeySequence(Qt::CTRL | Qt::Key_Y));
    // The other usual key for Redo; the menu shows the first.
    menuRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    menuEdit->addSeparator();
    menuCut =
        item(menuEdit, "剪切(&T)", &TFormEdit::menuCutClick, QKeySequence(Qt::CTRL | Qt::Key_X));
    menuCopy =
        item(menuEdit, "复制(&C)", &TFormEdit::menuCopyClick, QKeySequence(Qt::CTRL | Qt::Key_C));
    menuPaste =
        item(menuEdit, "粘贴(&P)", &TFormEdit::menuPasteClick, QKeySequence(Qt::CTRL | Qt::Key_V));
    menuDelete =
        item(menuEdit, "删除(&D)", &TFormEdit::menuDeleteClick, QKeySequence(Qt::Key_Delete));
    menuEdit->addSeparator();
    menuSelectAll = item(menuEdit, "全选(&A)", &TFormEdit::menuSelectAllClick,
                         QKeySequence(Qt::CTRL | Qt::Key_A));

    menuEffects = Menu2->addMenu(QString::fromUtf8("效果(&C)"));
    menuFadeIn = item(menuEffects, "淡入(&I)", &TFormEdit::menuFadeInClick);
    menuFadeOut = item(menuEffects, "淡出(&O)", &TFormEdit::menuFadeOutClick);
    menuEffects->addSeparator();
    menuAmplify = item(menuEffects, "增强 +/- ...(&A)", &TFormEdit::menuAmplifyClick);
    menuNormalize = item(menuEffects, "正常化(&N)", &TFormEdit::menuNormalizeClick);
    menuEffects->addSeparator();
    menuSilence = item(menuEffects, "插入无声片段...(&S)", &TFormEdit::menuSilenceClick);

    menuSettings = Menu2->addMenu(QString::fromUtf8("设置(&S)"));
    menuSaveSettings = item(menuSettings, "设置另存为...(&S)", &TFormEdit::menuSaveSettingsClick);

    menuHelp = Menu2->addMenu(QString::fromUtf8("帮助(&H)"));
    menuTovrikHelp =
        item(menuHelp, "帮助内容(&H)", &TFormEdit::menuTovrikHelpClick, QKeySequence(Qt::Key_F1));
    menuAbout = item(menuHelp, "关于(&A)", &TFormEdit::menuAboutClick);
}

void TFormEdit::CreateToolBars() {
    // Each tool bar is a plain widget on the canvas, at its given left edge, at the top, and one
    // tool-bar height tall.
    const auto bar = [this](int left, int width) {
        auto* widget = new QWidget(client_);
        widget->setGeometry(left, 0, width, Sizes.CoolBarHeight);
        return widget;
    };
    // Buttons go left to right from x = 2 at 32-pixel steps and are centred vertically. Each
    // pointer is stored through entry.Button, and each tooltip doubles as the name screen readers
    // hear.
    const auto buttons = [this](QWidget* toolBar, std::initializer_list<ToolButtonEntry> entries) {
        int left = 2;
        for (const ToolButtonEntry& entry : entries) {
            auto* button = new QToolButton(toolBar);
            button->setAutoRaise(true);
            // The keys reach every button's command through the menus; a
            // focused button would take Space from playback.
            button->setFocusPolicy(Qt::NoFocus);
            button->setGeometry(left, (Sizes.CoolBarHeight - ToolButtonHeight) / 2, ToolButtonWidth,
                                ToolButtonHeight);
            button->setIcon(MakeToolGlyph(entry.Glyph));
            button->setToolTip(QString::fromUtf8(entry.Hint));
            NameForScreenReaders(*button, button->toolTip());
            this->*entry.Button = button;
            if (entry.Handler)
                connect(button, &QToolButton::clicked, this, entry.Handler);
            left += ToolButtonPitch;
        }
    };
    // Widths fit their buttons: four buttons end at 2 + 3*32 + 30 = 128, inside 132. Six end at
    // 192 (width 194), five at 160 (width 163), and three at 96 (width 98). The edit bar starts at
    // 129, inside the file bar's width, but past that bar's last button.
    CoolBarFile = bar(0, 132);
    buttons(CoolBarFile, {{&TFormEdit::SBtnSaveAll, "所有另存为", ToolGlyph::SaveAll,
                           &TFormEdit::menuSaveAllClick},
                          {&TFormEdit::SBtnSaveSel, "选区另存为", ToolGlyph::SaveSelection,
                           &TFormEdit::menuSaveSelectionClick},
                          {&TFormEdit::SBtnSettings, "保存设置", ToolGlyph::Settings,
                           &TFormEdit::menuSaveSettingsClick},
                          {&TFormEdit::SBtnExplorer, "打开资源管理器", ToolGlyph::Explorer,
                           &TFormEdit::menuExplorerClick}});

    CoolBarEdit = bar(129, 194);
    buttons(CoolBarEdit,
            {{&TFormEdit::SBtnUndo, "撤销", ToolGlyph::Undo, &TFormEdit::menuUndoClick},
             {&TFormEdit::SBtnRedo, "重做", ToolGlyph::Redo, &TFormEdit::menuRedoClick},
             {&TFormEdit::SBtnCut, "剪切", ToolGlyph::Cut, &TFormEdit::menuCutClick},
             {&TFormEdit::SBtnCopy, "复制", ToolGlyph::Copy, &TFormEdit::menuCopyClick},
             {&TFormEdit::SBtnPaste, "粘贴", ToolGlyph::Paste, &TFormEdit::menuPasteClick},
             {&TFormEdit::SBtnDelete, "删除", ToolGlyph::Delete, &TFormEdit::menuDeleteClick}});

    CoolBarTransfom = bar(322, 163);
    buttons(
        CoolBarTransfom,
        {{&TFormEdit::SBtnFadeIn, "淡入", ToolGlyph::FadeIn, &TFormEdit::menuFadeInClick},
         {&TFormEdit::SBtnFadeOut, "淡出", ToolGlyph::FadeOut, &TFormEdit::menuFadeOutClick},
         {&TFormEdit::SBtnAmplify, "增强 +/-", ToolGlyph::Amplify, &TFormEdit::menuAmplifyClick},
         {&TFormEdit::SBtnNormalize, "正常化", ToolGlyph::Normalize,
          &TFormEdit::menuNormalizeClick},
         {&TFormEdit::SBtnSilence, "插入无声片段", ToolGlyph::Silence,
          &TFormEdit::menuSilenceClick}});

    CoolBarPlay = bar(Sizes.CoolBarPlayLeft, 98);
    buttons(
        CoolBarPlay,
        {{&TFormEdit::SBtnPlayAll, "播放全部", ToolGlyph::PlayAll, &TFormEdit::SBtnPlayAllClick},
         {&TFormEdit::SBtnPlaySelection, "播放选区", ToolGlyph::PlaySelection,
          &TFormEdit::SBtnPlaySelectionClick},
         {&TFormEdit::SBtnStop, "停止", ToolGlyph::Stop, &TFormEdit::SBtnStopClick}});

    // Spans from 580 to the initial width. PlaceControls later sets its width from the layout.
    CoolBarVolume = bar(580, InitialWidth - 580);
    CoolBarVolume->setToolTip(QString::fromUtf8("回放音量"));
    ImageVolume = new QLabel(CoolBarVolume);
    // A 15-pixel track and a 17-pixel handle, each centred in the bar's height. The handle sits at
    // x = 50 until PlaceVolumeHandle moves it to the playback volume in FormShow.
    ImageVolume->setGeometry(Sizes.ImageVolumeLeft, (Sizes.CoolBarHeight - 15) / 2,
                             Sizes.ImageVolumeWidth, 15);
    ImageVolume->setPixmap(MakeVolumeTrack(Sizes.ImageVolumeWidth, 15));
    ImageHandle = new QLabel(CoolBarVolume);
    ImageHandle->setGeometry(50, (Sizes.CoolBarHeight - 17) / 2, Sizes.ImageHandleWidth, 17);
    ImageHandle->setPixmap(MakeVolumeHandle(Sizes.ImageHandleWidth, 17));
    for (QLabel* part : {ImageVolume, ImageHandle})
        part->setToolTip(CoolBarVolume->toolTip());
    // The filter on the handle takes its mouse presses and drags. The filter on the bar takes its
    // keys.
    ImageHandle->installEventFilter(this);
    // Tab reaches the volume; the arrow keys move its handle.
    CoolBarVolume->setFocusPolicy(Qt::TabFocus);
    // Screen readers see a slider from 0 to 100 in steps of 1. They read the handle position as a
    // percentage, and can set it through SetVolumePercent.
    ExposeValue(*CoolBarVolume, {QAccessible::Slider, 0, 100, 1, [this] { return VolumePercent(); },
                                 [this] { return QString::number(VolumePercent()) + " %"; },
                                 [this](double percent) { SetVolumePercent(percent); }});
    NameForScreenReaders(*CoolBarVolume, CoolBarVolume->toolTip());
    SetFocusArea(*CoolBarVolume, ImageVolume->geometry().united(ImageHandle->geometry()));
    CoolBarVolume->installEventFilter(this);
}

void TFormEdit::CreateControls() {
    // The overview band of the selection, 36 pixels high. It is placed and shown by
    // PlaceSelectionBand.
    ShapeSelected = new QWidget(client_);
    FillWith(*ShapeSelected, QColor(80, 80, 110));
    ShapeSelected->resize(0, ShapeSelectedHeight);

    ScrollBar = new ViewScrollBar(client_);
    // A first range only. SyncScrollBar later sets the range without the page.
    ScrollBar->setRange(0, ScrollRange);
    ScrollBar->resize(ScrollBar->width(), Sizes.ScrollBarHeight);
    // The view follows the insertion point moved by the keys.
    ScrollBar->setFocusPolicy(Qt::NoFocus);
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TFormEdit::ScrollBarChange);

    QFont zoomFont = font();
    zoomFont.setBold(true);
    zoomFont.setPixelSize(13);
    // Blue bold 13-pixel captions. autoDefault is off so that Enter in the dialog does not press a
    // zoom button.
    const auto zoomButton = [&](const char* caption, void (TFormEdit::*handler)()) {
        auto* button = new QPushButton(QString::fromUtf8(caption), client_);
        button->setFont(zoomFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
        button->setPalette(palette);
        button->setAutoDefault(false);
        // The waveform takes + and - for these.
        button->setFocusPolicy(Qt::NoFocus);
        button->resize(Sizes.ZoomButtonWidth, Sizes.ZoomButtonHeight);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    BtnInc = zoomButton("+", &TFormEdit::BtnIncClick);
    BtnDec = zoomButton("-", &TFormEdit::BtnDecClick);
    BtnInc->setAccessibleName(QString::fromUtf8("放大"));
    BtnDec->setAccessibleName(QString::fromUtf8("缩小"));
    ScrollBar->setAccessibleName(QString::fromUtf8("波形位置"));
    client_->setAccessibleName(QString::fromUtf8("波形"));
    // The play meter is drawn on the canvas; this widget over it draws
    // nothing and gives screen readers its two bars' levels.
    PlayMeterValue = new QWidget(client_);
    PlayMeterValue->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The louder channel's peak as a percentage of 32767, with negative peaks counted as 0. For
    // example, MaxLeft 16384 and MaxRight -5 give 16384 * 100 / 32767 ≈ 50.002, which rounds to
    // 50.
    const auto meterPercent = [this] {
        const BlockExtremes levels = playback_.MeterLevels();
        const int louder = std::max<int>(levels.MaxLeft, levels.MaxRight);
        return std::round(std::max(louder, 0) * 100.0 / 32767.0);
    };
    // An indicator with no setter: screen readers can read the level but not change it.
    ExposeValue(*PlayMeterValue, {QAccessible::Indicator,
                                  0,
                                  100,
                                  1,
                                  meterPercent,
                                  [meterPercent] { return QString::number(meterPercent()) + " %"; },
                                  {}});
    PlayMeterValue->setAccessibleName(QString::fromUtf8("回放电平"));

    ImagePoint = new QLabel(client_);
    ImagePoint->setPixmap(MakePointMarker());
    ImagePoint->resize(MarkerSize, MarkerSize);
    ImagePlay = new QLabel(client_);
    ImagePlay->setPixmap(MakePlayMarker());
    ImagePlay->resize(MarkerSize, MarkerSize);
    ImagePlay->hide();
    // A green line, one pixel wide as set by PlaceControls. It and the play marker stay hidden
    // until PlacePlayCursor sees playback running.
    ShapeSPlay = new PlayCursor(QColor(121, 255, 121), client_);
    ShapeSPlay->hide();

    // The panels are placed by hand at 0, 150 and 300: the status bar's own
    // layout would shift each one by its margins and spacing.
    StBar = new QStatusBar(client_);
    StBar->setSizeGripEnabled(false);
    StBar->setFixedHeight(Sizes.StatusBarHeight);
    // The panels are fixed at PanelWidth each, with sunken frames, and are not managed by the
    // status bar's layout.
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        QLabel*& panel = StatusPanels[i];
        panel = new QLabel(StBar);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(PanelTextIndent);
        panel->setGeometry(static_cast<int>(i) * PanelWidth, 0, PanelWidth, Sizes.StatusBarHeight);
    }
    // Shown by the timer only while state_.ShowProgress is set. It lies to the right of the panels
    // (LayoutStatusBar).
    EditorProgressBar = new QProgressBar(StBar);
    EditorProgressBar->setRange(0, 100);
    EditorProgressBar->setValue(0);
    EditorProgressBar->setTextVisible(false);
    EditorProgressBar->setAccessibleName(QString::fromUtf8("进度"));
    EditorProgressBar->hide();

    // The overview band lies under the scroll bar and shows above and below it.
    ShapeSelected->lower();
}

void TFormEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Moved to a screen of another scale, the editor lays out again, so that
    // its pictures take that screen's pixel ratio.
    if (QWindow* window = windowHandle(); window && !followsScreen_) {
        // The window handle exists only once shown. The flag connects screenChanged once, however
        // often the editor is shown.
        followsScreen_ = true;
        connect(window, &QWindow::screenChanged, this, [this] {
            // A relayout happens only when the canvas was drawn at a different ratio than the
            // window now has.
            if (state_.Editor.Shown() && canvas_.devicePixelRatio() != client_->devicePixelRatio())
                FormResize();
        });
    }
    // Spontaneous shows, such as a restore from minimised, keep the document and view as they are.
    // Only a show from the program resets them through FormShow.
    if (event->spontaneous())
        return;
    FormShow();
}

void TFormEdit::FormShow() {
    // A found recording is offered only outside loop mode, when the test file exists and a handler
    // is given.
    if (!state_.LoopMode && std::filesystem::exists(state_.TestFileName) &&
        services_.OfferFoundRecording)
        services_.OfferFoundRecording();

    // Centres the window's frame on the primary screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Layout comes before any drawing, because the pictures and places below are sized from
    // view_.Geometry.
    LayoutEditor();
    LayoutStatusBar();

    // The view starts at the beginning, with the point and cursor on Block 1 and an empty
    // selection.
    view_.ViewStart = 0;
    state_.SelStart = 1;
    state_.SelEnd = 1;
    state_.CursorBlock = 1;
    document_.Segments.BuildLevelZero(state_.LengthBlocks, state_.LoopMode, state_.BlocksShown);
    // Both marks start at the new table's change count. Edits move it away from savedChanges_.
    openedChanges_ = savedChanges_ = document_.Segments.Changes;

    FillWith(*this, ToQColor(state_.WindowColor));
    // The waveform background is the window colour shifted by 70.
    graph_.WaveBackColor = ShiftedColor(state_.WindowColor, 70);
    view_.SetInitialZoom(state_.LengthBlocks);
    graph_.DrawEditorBackground();
    graph_.DrawMeterFrame();
    DrawWaveform();
    SyncScrollBar();
    ShowSelectionStatus();

    playback_.OpenPlayback();
    PlaceVolumeHandle();

    // A failure to create the work files is only reported, and the editor still opens.
    try {
        document_.CreateWorkFiles();
    } catch (const FileError& error) {
        services_.UserDialogs.message(error.what());
    }
    // The editor takes commands from here on. The timer starts after this, so its first tick sees
    // the opened phase.
    state_.Editor.Apply(EditorEvent::Opened);
    TimerPlay->start();
    client_->setFocus();
}

// Every close, whether from the close box, File > Exit, CloseWithoutAsking or the timer, ends up
// here.
void TFormEdit::done(int result) {
    // A close that waited for a command starts over as any close.
    state_.Editor.Apply(EditorEvent::CloseResumed);
    if (state_.Editor.EditorBusy()) {
        // It waits for the command's end.
        state_.Editor.Apply(EditorEvent::CloseAsked);
        return;
    }
    // Only a phase that takes commands runs the question and FormClose. In any other phase, only
    // the dialog ends.
    if (state_.Editor.TakesCommands()) {
        // CloseWithoutAsking skips the question. Declining the question keeps the editor open.
        if (!closeWithoutAsking_ && !MayDiscardEdits())
            return;
        // The question let messages run: a command may have started, or
        // the window closed meanwhile.
        if (!state_.Editor.TakesCommands())
            return;
        state_.Editor.Apply(EditorEvent::CloseAsked);
        // The flag is cleared before FormClose, whose event processing can call done() again.
        closeWithoutAsking_ = false;
        FormClose();
    }
    // A close while closing (from the messages FormClose lets run) leaves
    // the closing to it.
    closeWithoutAsking_ = false;
    // Ends the dialog, also on a done() that comes again while FormClose is running.
    QDialog::done(result);
}

// Sets the flag that done() reads, so that unsaved edits are dropped without a question.
void TFormEdit::CloseWithoutAsking() {
    closeWithoutAsking_ = true;
    done(QDialog::Rejected);
}

// Stopping the timer first keeps ticks from drawing or calling close() during the teardown.
// Playback stops and the play cursor is updated before pending events run and the work files are
// closed. LengthBlocks is then taken from the audio stream's size, or 0 without one, and
// CloseFinished comes last.
void TFormEdit::FormClose() {
    TimerPlay->stop();
    playback_.StopPlayback();
    PlacePlayCursor();
    QCoreApplication::processEvents();
    document_.CloseWorkFiles();
    if (services_.ReturnToCaptureFile)
        services_.ReturnToCaptureFile();
    state_.LengthBlocks = state_.AudioStream ? BlocksInBytes(state_.AudioStream->size()) : 0;
    playback_.ClosePlayback();
    state_.BlocksShown = 0;
    state_.LoopWrapped = false;
    client_->unsetCursor();
    state_.Editor.Apply(EditorEvent::CloseFinished);
}

// Other keys go on to QDialog.
void TFormEdit::keyPressEvent(QKeyEvent* event) {
    // Escape would close the window like a dialog's Cancel; the editor
    // closes only through its close box and File > Exit.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The geometry comes from the canvas size and document length. The picture is rebuilt at that
// size, the graph's bitmaps are sized to it, and the controls are placed from it.
void TFormEdit::LayoutEditor() {
    view_.Geometry =
        tovrik::LayoutEditor(client_->width(), client_->height(), state_.LengthBlocks, Sizes);
    // Drawn at the window's pixel ratio, so that text and lines are crisp on
    // a scaled screen; every drawing works in logical pixels.
    canvas_ = ScaledPicture(client_->width(), client_->height(), client_->devicePixelRatio());
    canvas_.fill(ToQColor(state_.WindowColor));
    graph_.SizeBitmaps();
    PlaceControls();
}

void TFormEdit::PlaceControls() {
    const EditorGeometry& g = view_.Geometry;
    const auto place = [](QWidget* widget, const Place& p) {
        widget->setGeometry(p.Left, p.Top, p.Width, p.Height);
    };
    place(StBar, g.StBar);
    place(ScrollBar, g.ScrollBar);
    place(BtnInc, g.BtnInc);
    place(BtnDec, g.BtnDec);
    CoolBarVolume->resize(g.CoolBarVolumeWidth, Sizes.CoolBarHeight);
    // The play cursor keeps its x and takes its top and height from the layout. x is set while
    // playing.
    ShapeSPlay->setGeometry(ShapeSPlay->x(), g.ShapeSPlayTop, 1, g.ShapeSPlayHeight);
    ImagePoint->move(ImagePoint->x(), g.ImagePointTop);
    ImagePlay->move(ImagePlay->x(), g.ImagePlayTop);
    ShapeSelected->move(ShapeSelected->x(), g.ShapeSelectedTop);
    SetFocusArea(*client_, QRect(g.WaveLeft, g.WaveTop, g.W(), g.WaveBitmapHeight()));
    // MeterRight is inclusive, so the width is Right - Left + 1.
    PlayMeterValue->setGeometry(g.MeterLeft, g.MeterTop, g.MeterRight - g.MeterLeft + 1,
                                g.MeterHeight());
}

// The bar starts after the three panels, at 450, and keeps 2 pixels clear at the right and bottom.
// For example, a status bar 892 wide gives a progress bar 440 wide.
void TFormEdit::LayoutStatusBar() {
    const int left = 3 * PanelWidth;
    EditorProgressBar->setGeometry(left, 4, StBar->width() - left - 2, StBar->height() - 4 - 2);
}

// Lays out first, then draws against the new geometry. The view may zoom in to fill the new width
// before the waveform is drawn.
void TFormEdit::FormResize() {
    LayoutEditor();
    graph_.DrawEditorBackground();
    LayoutStatusBar();
    SyncScrollBar();
    view_.ZoomInAfterResize(state_.LengthBlocks);
    DrawWaveform();
    graph_.DrawMeterFrame();
    client_->update();
}

// The overview marks are placed from what the graph has just worked out, so they come after its
// drawing.
void TFormEdit::DrawWaveform() {
    graph_.DrawWaveform();
    PlaceOverviewMarks();
    client_->update();
}

void TFormEdit::PlaceOverviewMarks() {
    PlaceSelectionBand();
    ImagePoint->move(graph_.ImagePointLeft, view_.Geometry.ImagePointTop);
}

// A zero-width band is hidden rather than shown as an empty widget.
void TFormEdit::PlaceSelectionBand() {
    ShapeSelected->setGeometry(graph_.ShapeSelected.Left, view_.Geometry.ShapeSelectedTop,
                               graph_.ShapeSelected.Width, ShapeSelectedHeight);
    ShapeSelected->setVisible(graph_.ShapeSelected.Width > 0);
}

// The blocker keeps the changes below from calling ScrollBarChange along the way.
void TFormEdit::SyncScrollBar() {
    const ScrollBarSettings settings = view_.SyncScrollBar(state_.LengthBlocks);
    // Qt's scroll bar counts its range without the page: the last position
    // shows the page's right end at ScrollRange.
    const QSignalBlocker blocker(ScrollBar);
    const int before = ScrollBar->value();
    ScrollBar->setRange(0, ScrollRange - settings.PageSize);
    ScrollBar->SetVisiblePage(settings.PageSize);
    ScrollBar->setPageStep(settings.LargeStep);
    ScrollBar->setSingleStep(settings.SmallStep);
    ScrollBar->setValue(settings.Position);
    const int after = ScrollBar->value();
    // setValue clamps into the new range. A value that moved is handed to the view by hand,
    // because the blocker held the signal back.
    if (after != before) {
        view_.ScrollBarChange(after, state_.LengthBlocks);
        DrawWaveform();
    }
}

// Reached from the user's scrolling. SyncScrollBar's own changes are blocked.
void TFormEdit::ScrollBarChange(int position) {
    view_.ScrollBarChange(position, state_.LengthBlocks);
    DrawWaveform();
}

// Zoom first, so the scroll bar and the waveform take the new scale.
void TFormEdit::BtnIncClick() {
    view_.ZoomIn();
    SyncScrollBar();
    DrawWaveform();
}

void TFormEdit::BtnDecClick() {
    view_.ZoomOut(state_.LengthBlocks);
    SyncScrollBar();
    DrawWaveform();
}

// Runs on every timer tick as well as after edits, so panel texts follow playback.
void TFormEdit::ShowSelectionStatus() {
    const std::array<std::string, 3> texts = SelectionStatusTexts(state_);
    for (std::size_t i = 0; i < texts.size(); ++i)
        StatusPanels[i]->setText(QString::fromStdString(texts[i]));
    // Set only on a change: screen readers hear of every change.
    const QString waveform = QString::fromStdString(WaveformDescription(state_));
    if (client_->accessibleDescription() != waveform)
        client_->setAccessibleDescription(waveform);
}

// at() throws for a panel index out of range.
QString TFormEdit::PanelText(int panel) const {
    return StatusPanels.at(static_cast<std::size_t>(panel))->text();
}

// Any other pointer shape leaves the cursor as it is.
void TFormEdit::ApplyPointer(PointerShape shape) {
    if (shape == PointerShape::SizeHorizontal)
        client_->setCursor(Qt::SizeHorCursor);
    else if (shape == PointerShape::Arrow)
        client_->setCursor(Qt::ArrowCursor);
}

// A selection change redraws only the changed columns and moves the band, leaving the point marker
// alone. A full redraw goes through DrawWaveform, which also places both marks.
void TFormEdit::ApplyMouseOutcome(const MouseOutcome& outcome) {
    ApplyPointer(outcome.Pointer);
    if (outcome.ClearColumnSelected)
        graph_.ClearColumnSelected();
    switch (outcome.Redraw) {
    case WaveRedraw::Full:
        DrawWaveform();
        break;
    case WaveRedraw::SelectionChange:
        graph_.RedrawSelectionChange();
        PlaceSelectionBand();
        client_->update();
        break;
    case WaveRedraw::None:
        break;
    }
    if (outcome.ShowStatus)
        ShowSelectionStatus();
}

void TFormEdit::FormMouseDown(Qt::MouseButton button, int x, int y) {
    ApplyMouseOutcome(mouse_.FormMouseDown(button == Qt::LeftButton, x, y));
}

// Processing events after a selection change lets the drawing show during a drag while moves keep
// arriving.
void TFormEdit::FormMouseMove(bool onlyLeftButton, int x, int y) {
    const MouseOutcome outcome = mouse_.FormMouseMove(onlyLeftButton, x, y);
    ApplyMouseOutcome(outcome);
    if (outcome.Redraw == WaveRedraw::SelectionChange)
        QCoreApplication::processEvents();
}

void TFormEdit::FormMouseUp(int x) {
    ApplyMouseOutcome(mouse_.FormMouseUp(x));
}

void TFormEdit::TimerPlayTimer() {
    playback_.PlaybackTick();
    ShowSelectionStatus();
    graph_.DrawPlayMeter(playback_.MeterLevels());
    EditorProgressBar->setVisible(state_.ShowProgress);
    if (state_.ShowProgress)
        EditorProgressBar->setValue(static_cast<int>(RoundHalfEven(state_.ProgressPercent)));
    PlacePlayCursor();
    client_->update();
    if (state_.Editor.Phase() == EditorPhase::CloseDue)
        close();
}

// Ignored while a command is busy.
void TFormEdit::menuSelectAllClick() {
    if (state_.Editor.EditorBusy())
        return;
    // An empty document has no Block to select; the point stays at 1.
    state_.SelStart = 1;
    // For example, LengthBlocks 0 gives SelEnd 1, the same as an empty selection at Block 1.
    state_.SelEnd = std::max<std::uint32_t>(1, state_.LengthBlocks);
    DrawWaveform();
    ShowSelectionStatus();
}

// The play marker and cursor are shown only while playing and follow the play position through the
// view's mapping.
void TFormEdit::PlacePlayCursor() {
    const bool playing = playback_.IsPlaying();
    ShapeSPlay->setVisible(playing);
    ImagePlay->setVisible(playing);
    if (!playing)
        return;
    const std::uint32_t position = playback_.PlayPosition();
    ImagePlay->move(view_.PlayMarkerLeft(position), view_.Geometry.ImagePlayTop);
    ShapeSPlay->move(view_.PlayCursorX(position), view_.Geometry.ShapeSPlayTop);
}

void TFormEdit::PlaceVolumeHandle() {
    // Puts the handle where the current playback volume belongs.
    ImageHandle->move(volumeSlider_.HandleLeftFor(playback_.GetPlaybackVolume()), ImageHandle->y());
}

void TFormEdit::ImageHandleMouseDown(int screenX) {
    // Records the pointer's screen x and the handle's left edge for the drag that follows.
    volumeSlider_.Press(screenX, ImageHandle->x());
}

void TFormEdit::ImageHandleMouseMove(int screenX) {
    // When Move gives no new left edge, neither the handle nor the volume changes.
    const std::optional<int> left = volumeSlider_.Move(screenX);
    if (!left)
        return;
    ImageHandle->move(*left, ImageHandle->y());
    playback_.SetPlaybackVolume(volumeSlider_.VolumeAt(*left));
}

// Only Shift and the keypad flag are allowed, so Ctrl and Alt keys go on to the shortcuts. Both +
// and = zoom in, so the unshifted key works as well.
bool TFormEdit::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if ((modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0)
        return false;
    std::optional<PointKey> move;
    switch (key) {
    case Qt::Key_Left:
        move = PointKey::ColumnLeft;
        break;
    case Qt::Key_Right:
        move = PointKey::ColumnRight;
        break;
    case Qt::Key_Home:
        move = PointKey::Start;
        break;
    case Qt::Key_End:
        move = PointKey::End;
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        BtnIncClick();
        return true;
    case Qt::Key_Minus:
        BtnDecClick();
        return true;
    default:
        return false;
    }
    const bool extend = (modifiers & Qt::ShiftModifier) != 0;
    // A move that changes nothing still takes the key.
    if (!MoveInsertionPoint(state_, view_, *move, extend))
        return true;
    // As a click, a point without a selection leaves nothing of a drag.
    if (!extend)
        graph_.ClearColumnSelected();
    SyncScrollBar();
    DrawWaveform();
    ShowSelectionStatus();
    return true;
}

// Space toggles: it stops playback while playing, and otherwise plays the selection.
void TFormEdit::PlayKeyPress() {
    if (playback_.IsPlaying())
        SBtnStopClick();
    else
        SBtnPlaySelectionClick();
}

// Arrows move the handle one pixel and Page keys a tenth of the travel, rounded down. Home and End
// move by the whole travel. For example, a travel of 95 pixels gives Page steps of 9.
bool TFormEdit::VolumeKeyDown(int key) {
    const int travel = Sizes.ImageVolumeWidth - Sizes.ImageHandleWidth;
    int pixels = 0;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        pixels = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        pixels = 1;
        break;
    case Qt::Key_PageDown:
        pixels = -travel / 10;
        break;
    case Qt::Key_PageUp:
        pixels = travel / 10;
        break;
    case Qt::Key_Home:
        pixels = -travel;
        break;
    case Qt::Key_End:
        pixels = travel;
        break;
    default:
        return false;
    }
    const int left = volumeSlider_.MovedBy(ImageHandle->x(), pixels);
    ImageHandle->move(left, ImageHandle->y());
    playback_.SetPlaybackVolume(volumeSlider_.VolumeAt(left));
    // Tells screen readers the new percentage, because the keys change the value without their
    // request.
    QAccessibleValueChangeEvent changed(CoolBarVolume, VolumePercent());
    QAccessible::updateAccessibility(&changed);
    return true;
}

// The handle's offset into the track as a percentage of the travel, rounded. For example, 45
// pixels of a 90-pixel travel gives 50.
int TFormEdit::VolumePercent() const {
    const int travel = Sizes.ImageVolumeWidth - Sizes.ImageHandleWidth;
    return static_cast<int>(
        std::lround((ImageHandle->x() - Sizes.ImageVolumeLeft) * 100.0 / travel));
}

// The inverse of VolumePercent. A move of zero pixels passes the wanted left edge through MovedBy,
// just as the keys do.
void TFormEdit::SetVolumePercent(double percent) {
    const int travel = Sizes.ImageVolumeWidth - Sizes.ImageHandleWidth;
    const int wanted =
        Sizes.ImageVolumeLeft + static_cast<int>(std::lround(percent * travel / 100));
    const int left = volumeSlider_.MovedBy(wanted, 0);
    ImageHandle->move(left, ImageHandle->y());
    playback_.SetPlaybackVolume(volumeSlider_.VolumeAt(left));
}

// Keys on the volume bar are taken only with no modifier. The handle takes a press or move only
// with the left button alone, and everything else goes to QDialog.
bool TFormEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CoolBarVolume && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.modifiers() == Qt::NoModifier && VolumeKeyDown(key.key()))
            return true;
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == ImageHandle && (press || event->type() == QEvent::MouseMove)) {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        if (mouse.buttons() == Qt::LeftButton && mouse.modifiers() == Qt::NoModifier) {
            // Screen x stays steady while the handle moves under the pointer, whereas the handle's
            // own coordinates shift with it.
            const int screenX = static_cast<int>(mouse.globalPosition().x());
            if (press)
                ImageHandleMouseDown(screenX);
            else
                ImageHandleMouseMove(screenX);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEdit::menuExplorerClick() {
    services_.UserDialogs.openFolder(state_.OutputFolder);
}

void TFormEdit::menuExitClick() {
    // Goes through done(), like the close box.
    close();
}

void TFormEdit::menuTovrikHelpClick() {
    OpenHelpFile(services_.UserDialogs, services_.Machine);
}

void TFormEdit::menuAboutClick() {
    // Shown modally on top of the editor.
    formAbout_->exec();
}

} // namespace tovrik
