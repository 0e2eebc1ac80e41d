// The recorder window TFormMain (unit main): its controls, menus, timers and
// their handlers. Created by the program entry, recorder/main.cpp.
#pragma once

#include "recorder/capture/Graph.h"
#include "recorder/capture/RecordingSession.h"
#include "recorder/capture/WRecord.h"
#include "recorder/core/RecoveredCapture.h"
#include "recorder/core/WorkFolderLock.h"
#include "recorder/core/global.h"
#include "recorder/export/SaveFlow.h"
#include "recorder/export/progress.h"
#include "recorder/platform/Dialogs.h"
#include "recorder/platform/EndRequests.h"
#include "recorder/platform/QueuedMessageDialogs.h"
#include "recorder/platform/ShowRequest.h"
#include "recorder/platform/System.h"
#include "recorder/platform/WaveIn.h"
#include "recorder/platform/WaveOut.h"

#include <QIcon>
#include <QImage>
#include <QMainWindow>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace tovrik {

class TFormAbout;
class TFormColors;
class TFormEdit;
class TFormInfo;
class TFormSaveSettings;

// The system services the recorder window works through.
struct RecorderServices {
    WaveIn& AudioIn;
    WaveOut& AudioOut;
    Dialogs& UserDialogs;
    System& Machine;
};

// A widget that shows a picture the program draws into, as the original
// window canvas and picture controls keep what was drawn on them. It paints
// every pixel itself, so what lies under it is not painted first.
class PictureView : public QWidget {
public:
    PictureView(const QImage& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& picture_;
};

// The recorder window: device and recording controls, meters, live chart,
// time bar and status panels, driven by two timers.
class TFormMain : public QMainWindow, public CaptureView {
    Q_OBJECT
public:
    // Runs the window's creation; throws FileError when the work folder
    // cannot be created, RecorderAlreadyRunning when another recorder holds
    // it (nothing in it was touched then).
    TFormMain(SharedState& state, RecorderServices services, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Controls, named as the window names them.
    QWidget* Shape1 = nullptr;
    QWidget* Shape2 = nullptr;
    QLabel* LabAudioDeviceControl = nullptr;
    QLabel* LabRecordingControl = nullptr;
    QLineEdit* EditInDev = nullptr;
    QPushButton* BtnVolume = nullptr;
    QLabel* LabDCReduce = nullptr;
    QLabel* LabReduce = nullptr;
    QCheckBox* ChBoxDC = nullptr;
    PictureView* ChartWave = nullptr;
    PictureView* ImageTime = nullptr;
    QComboBox* CmbBoxTime = nullptr;
    QLabel* LabTime0 = nullptr;
    QLabel* LabTime = nullptr;
    QPushButton* BtnRecord = nullptr;
    QPushButton* BtnStop = nullptr;
    QPushButton* BtnEdit = nullptr;
    std::array<QLabel*, 4> StatusPanels{};
    QTimer* TimerRec = nullptr;
    QTimer* TimerStatus = nullptr;

    QMenu* menuFile = nullptr;
    QAction* menuSaveAs = nullptr;
    QAction* menuExplorer = nullptr;
    QAction* menuClose = nullptr;
    QMenu* menuOptions = nullptr;
    QAction* menuSaveSettings = nullptr;
    QAction* menuPause = nullptr;
    QAction* menuSkin = nullptr;
    QMenu* menuHelp = nullptr;
    QAction* TovrikRecorderHelp = nullptr;
    QAction* menuAbout = nullptr;

    // Event handlers.
    void TimerRecTimer();
    void TimerStatusTimer();
    void BtnRecordClick();
    void BtnStopClick();
    // Pauses a running recording, or resumes a paused one.
    void menuPauseClick();
    void BtnEditClick();
    void CmbBoxTimeChange();
    void ChBoxDCClick();
    void BtnVolumeClick();
    void menuFileClick();
    void menuSaveAsClick();
    void menuSaveSettingsClick();
    void menuExplorerClick();
    void TovrikRecorderHelpClick();
    void menuAboutClick();
    void menuSkinClick();

    // Offers the recording that the last run left behind, kept at start-up
    // under its own name; runs once, right after the window is first shown.
    void OfferRecoveredRecording();
    // The session ends (logout, shutdown): a running recording stops as Stop
    // stops it, and from now on nothing asks: an unsaved recording stays in
    // the work folder, where the next start keeps it and offers it, as after
    // a crash.
    void SessionEnding();
    // A later start on the same work folder asked for this recorder: its
    // window (and the editor or dialog open over it) comes forward.
    void BringForward();
    // The program is asked to end from outside its windows (SIGTERM, SIGHUP,
    // SIGINT, the session manager's quit): as SessionEnding, then the
    // editor and this window close without a question and the event loop
    // ends. Waits for a running save or edit command to finish first.
    void EndPolitely();
    // From now on the signals above end the program through EndPolitely,
    // and an exit() from anywhere (Qt's X11 layer calls it when the display
    // goes away) first stops a running recording as Stop does. For the
    // program's one window.
    void ListenForEndRequests();

    Graph& Drawing() { return graph_; }
    TFormEdit& Editor() { return *formEdit_; }
    TFormSaveSettings& SaveSettings() { return *formSaveSettings_; }
    TFormProgress& FormProgress() { return *formProgress_; }
    // Sets SaveDialog1's filter and default extension from the save format.
    void BuildSaveFilter();
    // The save dialog's settings, prepared before each save.
    Dialogs::SaveRequest SaveDialog1;
    const QImage& Canvas() const { return canvas_; }
    const QImage& TimeBarPicture() const { return timeBar_; }
    QString PanelText(int panel) const;

    // CaptureView
    void ShowDeviceName(const std::string& name) override;
    void BlockRecorded() override;
    void DrawMeters() override;
    void RecordingEnded() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A work folder removed and made again is held again, by a new lock file.
    void RenewWorkFolderLock();
    void CreateControls();
    void CreateMenu();
    // What screen readers read: the names of the controls, and the values of
    // the meters and the time read-out.
    void NameControls();
    void CreateMeterValues(QWidget* client);
    void PlaceMeterValues();
    void FormCreate();
    void FormShow();
    void FormPaint();
    // Gives the canvas the window's device pixel ratio, so that it is drawn
    // at the screen's own resolution; true when the ratio changed.
    bool FollowPixelRatio();
    bool FormCloseQuery();
    // Writes the settings file, as after every change of a setting and at
    // close; a write error is shown.
    void KeepSettings();
    // Whether the recording may be replaced or left: nothing unsaved to lose,
    // or the user saved it whole or chose to discard it now. Cancel, and a
    // save that did not complete, keep it.
    bool MayLoseRecording();
    // Inside exit(): a running recording stops as Stop stops it, without
    // letting messages run (the event loop is gone).
    void StopForExit();
    void ApplicationMinimize();
    void ApplicationRestore();
    // What a status tick found, shown: without a device the meters are
    // cleared; a running recording's read-outs, its end and the time bar.
    void ShowNoDevice(const StatusReport& report);
    void ShowRecordingStatus(const StatusReport& report);
    // The chart, its history and the time bar start afresh.
    void ClearRecordingDisplay();
    // A recording ended: panel 2 shows when, and how much input it lost, if
    // any, is said through `dialogs` (the timers' queued messages from a
    // timer).
    void ShowRecordingEnd(Dialogs& dialogs);
    void ShowEndTime();
    // Saves the whole recording as captured, oldest audio first; true when
    // the file was written whole.
    bool SaveRecordingAs();
    void UpdateTimeDisplay();
    void SetPanel(int panel, const QString& text);
    void ApplyTextColor();
    void SurfaceChanged(const SurfaceChange& change);

    SharedState& state_;
    RecorderServices services_;
    // Held from the work folder's choice to the window's end: no other
    // recorder works in the folder meanwhile.
    std::unique_ptr<WorkFolderLock> workFolderLock_;
    std::unique_ptr<ShowRequestListener> showRequests_;
    // The settings file chosen at start; read then, written at close.
    std::string settingsFile_;
    // The messages of the two timers (the capture engine's device and file
    // errors, the automatic stops) open after the tick, so both timers keep
    // ticking under them.
    QueuedMessageDialogs timerMessages_;
    QImage canvas_;
    QImage timeBar_;
    QImage chart_;
    PictureView* canvasView_ = nullptr;
    // Over the level meter's and the DC meter's rows, left then right.
    std::array<QWidget*, 4> meterValues_{};
    // Over the time read-out: its value in seconds.
    QWidget* timeValue_ = nullptr;
    WRecord capture_;
    RecordingSession session_;
    Graph graph_;
    std::vector<QIcon> levelIcons_;
    int iconLevel_ = 0;
    bool shownOnce_ = false;
    // The session is ending or the program was asked to end: nothing asks,
    // and an unsaved recording is left in the work folder.
    bool endingWithoutQuestions_ = false;
    bool closed_ = false;
    std::unique_ptr<EndRequests> endRequests_;
    KeptCapture keptAtStart_;
    std::unique_ptr<TFormAbout> formAbout_;
    std::unique_ptr<TFormColors> formColors_;
    std::unique_ptr<TFormInfo> formInfo_;
    std::unique_ptr<TFormEdit> formEdit_;
    std::unique_ptr<TFormSaveSettings> formSaveSettings_;
    std::unique_ptr<TFormProgress> formProgress_;
    std::unique_ptr<SaveFlow> saveFlow_;
};

} // namespace tovrik
