// The progress window TFormProgress (unit progress), under which the save
// flow runs a writer. Used by the recorder window and the editor.
#pragma once

#include "recorder/export/SaveFlow.h"

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tovrik {

// The percentage as the progress window shows it: rounded to four
// significant digits, then shown with one decimal ("37.5", "100.0").
std::string PercentText(float percent);

// The progress window of a save and the progress the writers report to: its
// timer shows ProgressPercent every 100 ms, and Cancel clears SaveRunning.
// Modeless and always on top; it lives as long as its window and is shown
// only while a save runs.
class TFormProgress : public QDialog, public SaveProgressWindow {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent);

    // What the save flow and the writers ask of the window.
    void ShowSave(const std::string& outputName) override;
    void CloseSave() override;
    // Keeps the percentage and lets the pending messages run.
    void Report(float percent) override;
    bool Cancelled() const override { return !saveRunning_; }

    float ProgressPercent() const { return progressPercent_; }
    // Set when a save starts; only Cancel clears it, also after the save.
    bool SaveRunning() const { return saveRunning_; }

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

    float progressPercent_ = 0.0f;
    bool saveRunning_ = false;
};

} // namespace tovrik
