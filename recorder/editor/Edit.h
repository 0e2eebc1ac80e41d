// The editor window TFormEdit (unit Edit): controls, menus, TimerPlay and the
// handlers. Opened modally by the recorder window.
#pragma once

#include "recorder/core/global.h"
#include "recorder/editor/EditDocument.h"
#include "recorder/editor/EditorMouse.h"
#include "recorder/editor/EditorView.h"
#include "recorder/editor/Graph2.h"
#include "recorder/editor/Processing.h"
#include "recorder/editor/ViewScrollBar.h"
#include "recorder/editor/VolumeSlider.h"
#include "recorder/editor/WPlay.h"
#include "recorder/export/SaveFlow.h"
#include "recorder/export/progress.h"
#include "recorder/platform/Dialogs.h"
#include "recorder/platform/System.h"
#include "recorder/platform/WaveOut.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace tovrik {

class TFormAbout;

// What the editor window works through.
struct EditorServices {
    WaveOut& AudioOut;
    Dialogs& UserDialogs;
    System& Machine;
    // Shown modally when the editor opens on a continuous recording and a
    // found recording lies in the work folder; may change the capture source.
    std::function<void()> OfferFoundRecording;
    // When the editor closes: the recording just captured becomes the capture
    // source again if the found recording replaced it.
    std::function<void()> ReturnToCaptureFile;
    // Shows the save-format dialog, which both windows share.
    std::function<void()> ShowSaveSettings;
    // Writes the settings file after the editor changed a setting (the
    // output folder of a save).
    std::function<void()> KeepSettings;
};

// The editor's client area below the menu bar: shows the pictures the editor
// draws and hands mouse and size events to the window.
class EditorCanvas : public QWidget {
public:
    struct Handlers {
        std::function<void(QPainter&)> paint;
        std::function<void(QMouseEvent&)> press, move, release;
        std::function<void()> resized;
        // True when the key was taken.
        std::function<bool(const QKeyEvent&)> key;
    };
    EditorCanvas(Handlers handlers, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Handlers handlers_;
};

// The wave editor, shown modally by the recorder window on the current
// recording. The document is a segment table over the capture file, which
// the editor never writes; edits live in Edit.raw and Clp.raw, which exist
// only while the editor is open.
class TFormEdit : public QDialog {
    Q_OBJECT
public:
    TFormEdit(SharedState& state, EditorServices services, QWidget* parent = nullptr);
    ~TFormEdit() override;

    QMenuBar* Menu2 = nullptr;
    QMenu* menuFile = nullptr;
    QAction* menuSaveAll = nullptr;
    QAction* menuSaveSelection = nullptr;
    QAction* menuExplorer = nullptr;
    QAction* menuExit = nullptr;
    QMenu* menuEdit = nullptr;
    QAction* menuUndo = nullptr;
    QAction* menuRedo = nullptr;
    QAction* menuCut = nullptr;
    QAction* menuCopy = nullptr;
    QAction* menuPaste = nullptr;
    QAction* menuDelete = nullptr;
    QAction* menuSelectAll = nullptr;
    QMenu* menuEffects = nullptr;
    QAction* menuFadeIn = nullptr;
    QAction* menuFadeOut = nullptr;
    QAction* menuAmplify = nullptr;
    QAction* menuNormalize = nullptr;
    QAction* menuSilence = nullptr;
    QMenu* menuSettings = nullptr;
    QAction* menuSaveSettings = nullptr;
    QMenu* menuHelp = nullptr;
    QAction* menuTovrikHelp = nullptr;
    QAction* menuAbout = nullptr;

    QWidget* CoolBarFile = nullptr;
    QToolButton* SBtnSaveAll = nullptr;
    QToolButton* SBtnSaveSel = nullptr;
    QToolButton* SBtnSettings = nullptr;
    QToolButton* SBtnExplorer = nullptr;
    QWidget* CoolBarEdit = nullptr;
    QToolButton* SBtnUndo = nullptr;
    QToolButton* SBtnRedo = nullptr;
    QToolButton* SBtnCut = nullptr;
    QToolButton* SBtnCopy = nullptr;
    QToolButton* SBtnPaste = nullptr;
    QToolButton* SBtnDelete = nullptr;
    QWidget* CoolBarTransfom = nullptr;
    QToolButton* SBtnFadeIn = nullptr;
    QToolButton* SBtnFadeOut = nullptr;
    QToolButton* SBtnAmplify = nullptr;
    QToolButton* SBtnNormalize = nullptr;
    QToolButton* SBtnSilence = nullptr;
    QWidget* CoolBarPlay = nullptr;
    QToolButton* SBtnPlayAll = nullptr;
    QToolButton* SBtnPlaySelection = nullptr;
    QToolButton* SBtnStop = nullptr;
    QWidget* CoolBarVolume = nullptr;
    QLabel* ImageVolume = nullptr;
    QLabel* ImageHandle = nullptr;

    ViewScrollBar* ScrollBar = nullptr;
    QPushButton* BtnInc = nullptr;
    QPushButton* BtnDec = nullptr;
    QStatusBar* StBar = nullptr;
    std::array<QLabel*, 3> StatusPanels{};
    QProgressBar* EditorProgressBar = nullptr;
    QWidget* ShapeSelected = nullptr;
    QWidget* ShapeSPlay = nullptr;
    QLabel* ImagePlay = nullptr;
    QLabel* ImagePoint = nullptr;
    QTimer* TimerPlay = nullptr;
    // Lies over the play meter drawn on the canvas, for screen readers.
    QWidget* PlayMeterValue = nullptr;

    // Event handlers.
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseMove(bool onlyLeftButton, int x, int y);
    void FormMouseUp(int x);
    // The waveform's keys: the arrows move the insertion point a column,
    // Home and End to the document's ends, with Shift extending the
    // selection; + and - zoom. True when the key was taken.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Space: plays the selection, or from the point without one; stops a
    // playback.
    void PlayKeyPress();
    // The volume's keys: arrows by a pixel of the handle, Page Up and Down
    // by a tenth, Home and End to the ends.
    bool VolumeKeyDown(int key);
    // The volume as its handle shows it, 0..100, as screen readers read and
    // set it.
    int VolumePercent() const;
    void SetVolumePercent(double percent);
    void TimerPlayTimer();
    void ScrollBarChange(int position);
    void BtnIncClick();
    void BtnDecClick();
    void menuSelectAllClick();
    void menuUndoClick();
    void menuRedoClick();
    void menuCutClick();
    void menuCopyClick();
    void menuPasteClick();
    void menuDeleteClick();
    void menuFadeInClick();
    void menuFadeOutClick();
    void menuAmplifyClick();
    void menuNormalizeClick();
    void menuSilenceClick();
    void SBtnPlayAllClick();
    void SBtnPlaySelectionClick();
    void SBtnStopClick();
    // The volume handle, with the mouse's screen x; only a drag with the left
    // button alone moves it.
    void ImageHandleMouseDown(int screenX);
    void ImageHandleMouseMove(int screenX);
    void menuSaveAllClick();
    void menuSaveSelectionClick();
    void menuSaveSettingsClick();
    void menuExplorerClick();
    void menuExitClick();
    void menuTovrikHelpClick();
    void menuAboutClick();

    // The refresh after a document change: layout, scales, scroll bar, zoom,
    // waveform and meter frame.
    void FormResize();
    void DrawWaveform();
    void ShowSelectionStatus();
    void SyncScrollBar();
    // Sets SaveDialog1's filter and default extension from the save format.
    void BuildSaveFilter();

    // The save dialog's settings, prepared before each save.
    Dialogs::SaveRequest SaveDialog1;
    TFormProgress& FormProgress() { return *formProgress_; }

    EditDocument& Document() { return document_; }
    const EditorView& View() const { return view_; }
    Graph2& Drawing() { return graph_; }
    const WPlay& Playback() const { return playback_; }
    // The client area's picture as it shows.
    QImage ClientPicture() const { return graph_.ClientPicture(); }
    QString PanelText(int panel) const;

    // Closing: refused while a command runs; the window then closes as soon
    // as the command has finished. With edits not saved since, it asks
    // first: Save closes only once the whole document was saved, Cancel
    // keeps the window open.
    void done(int result) override;
    // The document changed since the editor opened or its whole was last saved.
    bool HasUnsavedEdits() const;
    // Closes without the question about unsaved edits (the program is ending
    // and nobody may be there to answer); refused while a command runs.
    void CloseWithoutAsking();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenu();
    void CreateToolBars();
    void CreateControls();
    void FormShow();
    void FormClose();
    void LayoutEditor();
    void LayoutStatusBar();
    void PlaceControls();
    void PlaceOverviewMarks();
    // The drag moves only the selection band; the insertion marker stays.
    void PlaceSelectionBand();
    void ApplyPointer(PointerShape shape);
    void ApplyMouseOutcome(const MouseOutcome& outcome);
    void PlacePlayCursor();
    void PlaceVolumeHandle();

    // The frame of the edit commands. Every command first stops playback
    // and lets pending messages run; false when it must not go on (busy, or
    // the window closed meanwhile).
    bool BeginEditCommand();
    // A command that reads or writes audio: the work files must exist; the
    // progress bar shows and the editor is busy while it runs.
    void RunLongCommand(const std::function<void()>& operation);
    // A table command (Delete, Undo, Redo): no progress bar, never busy.
    void RunTableCommand(const std::function<void()>& operation);
    // Runs an operation; a failure is returned as the text to show.
    static std::optional<std::string> FailureOf(const std::function<void()>& operation);
    // Saves document Blocks from..to to a file the user chooses. The editor
    // is busy meanwhile, so nothing can change the document under the writer.
    // True when the file was written whole.
    bool SaveRange(std::uint32_t from, std::uint32_t to);
    // Whether unsaved edits may go: none, or saved whole or discarded now.
    bool MayDiscardEdits();

    SharedState& state_;
    EditorServices services_;
    EditDocument document_;
    EditorView view_;
    QImage canvas_;
    Graph2 graph_;
    SelectionMouse mouse_;
    WPlay playback_;
    Processing processing_;
    VolumeSlider volumeSlider_;
    EditorCanvas* client_ = nullptr;
    std::unique_ptr<TFormAbout> formAbout_;
    std::unique_ptr<TFormProgress> formProgress_;
    std::unique_ptr<SaveFlow> saveFlow_;
    bool followsScreen_ = false;
    bool closeWithoutAsking_ = false;
    // Segments.Changes when the editor opened and when the whole document
    // was last saved.
    std::uint64_t openedChanges_ = 0;
    std::uint64_t savedChanges_ = 0;
};

} // namespace tovrik
