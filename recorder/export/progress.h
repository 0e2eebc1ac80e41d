// The progress window TFormProgress (unit progress), under which the save
// flow runs a writer. Used by the recorder window and the editor.
#pragma once

#include "recorder/core/global.h"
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

// The progress window of a save: its timer shows ProgressPercent every
// 100 ms, and Cancel clears SaveRunning. Modeless and always on top; it
// lives as long as its window and is shown only while a save runs.
class TFormProgress : public QDialog, public SaveProgressWindow {
    Q_OBJECT
public:
    TFormProgress(SharedState& state, QWidget* parent);

    // What the save flow asks of the window.
    void ShowSave(const std::string& outputName) override;
    void CloseSave() override;
    void LetMessagesRun() override;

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

} // namespace tovrik
