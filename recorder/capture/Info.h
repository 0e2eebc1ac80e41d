// The found-recording dialog TFormInfo (unit Info). Shown by the recorder window
// when the editor opens on a continuous recording.
#pragma once

#include "recorder/capture/FoundRecording.h"
#include "recorder/core/global.h"
#include "recorder/platform/Dialogs.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QShowEvent;
class QPushButton;
class QTimer;

namespace tovrik {

// The dialog that offers a raw recording "test" found in the work folder in
// place of the recording just captured.
class TFormInfo : public QDialog {
    Q_OBJECT
public:
    TFormInfo(SharedState& state, Dialogs& dialogs, QWidget* parent = nullptr);

    QLabel* LabMessage = nullptr;
    QLabel* LabQuestion = nullptr;
    QPushButton* BtnDiscard = nullptr;
    QPushButton* BtnLoad = nullptr;
    QLabel* LabProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    void BtnLoadClick();
    void BtnDiscardClick();
    void Timer1Timer();

    // After the editor closed: the recording just captured is the capture
    // source again if "test" was loaded. Reports a file error.
    void ReturnToCaptureFile();

private:
    void showEvent(QShowEvent* event) override;

    SharedState& state_;
    Dialogs& dialogs_;
    FoundRecording found_;
};

} // namespace tovrik
