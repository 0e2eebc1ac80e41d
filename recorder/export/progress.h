// The progress window TFormProgress and the save flow that runs a writer under
// it (unit progress). Used by the recorder window and the editor.
#pragma once

#include "recorder/core/global.h"
#include "recorder/export/SaveJob.h"
#include "recorder/platform/Dialogs.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tovrik {

// The percentage as the progress window shows it: rounded to four
// significant digits, then shown with one decimal ("37.5", "100.0").
std::string PercentText(float percent);

// The progress window of a save: its timer shows ProgressPercent every
// 100 ms, and Cancel clears SaveRunning. Modeless and always on top; it
// lives as long as its window and is shown only while a save runs.
class TFormProgress : public QDialog {
    Q_OBJECT
public:
    TFormProgress(SharedState& state, QWidget* parent);

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BtnCancel = nullptr;
    QTimer* Timer1 = nullptr;

    // The file-name part of the file being saved.
    std::string OutputName;

    void FormShow();
    void Timer1Timer();
    void BtnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Widens the window to show its title whole, keeping the layout.
    void FitTitle();

    SharedState& state_;
};

// What the windows see of a running save: each report of a writer becomes
// ProgressPercent, which the progress window shows, and lets the window's
// pending messages run; the save is cancelled once the progress window's
// Cancel has cleared SaveRunning.
class SharedStateProgress final : public SaveProgress {
public:
    SharedStateProgress(SharedState& state, std::function<void()> letMessagesRun);
    void Report(float percent) override;
    bool Cancelled() const override;

private:
    SharedState& state_;
    std::function<void()> letMessagesRun_;
};

// The steps the three save commands share: the checks before the save
// dialog, the dialog itself, and running the writer under the progress
// window.
class SaveFlow {
public:
    SaveFlow(SharedState& state, Dialogs& dialogs, TFormProgress& progress,
             std::vector<std::string> encoderLibraryPaths);

    // True while a save runs; the windows then refuse every command that
    // could change the audio being saved or start another save.
    bool Saving() const { return saving_; }

    // The checks before the dialog for document Blocks from..to: a range to
    // save, a WAV format the writer knows, and a WAV below 4 GiB. False when
    // refused; the reason has been shown.
    bool MaySave(std::uint32_t from, std::uint32_t to);
    // Runs the save dialog. On OK the chosen folder becomes OutputFolder and
    // the full path is returned; empty when cancelled.
    std::optional<std::string> AskOutputPath(const Dialogs::SaveRequest& request);
    // Runs the WAV or MP3 writer with the progress window shown, then shows
    // what the writer has to tell. An output that is a source of the save or
    // a work file is refused first, with a message, and nothing is created.
    void RunSave(const SaveJob& job);

private:
    // The work folder's files, whichever of them the save reads.
    std::vector<std::string> WorkFilePaths() const;

    SharedState& state_;
    Dialogs& dialogs_;
    TFormProgress& progress_;
    std::vector<std::string> encoderLibraryPaths_;
    bool saving_ = false;
};

} // namespace tovrik
