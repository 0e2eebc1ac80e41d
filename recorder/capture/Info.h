// The found-recording dialog TFormInfo (unit Info). Shown by the recorder window
// when the editor opens on a continuous recording.
#pragma once

#include "recorder/capture/FoundRecording.h"
#include "recorder/core/global.h"
#include "recorder/platform/Dialogs.h"

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;
class QShowEvent;
class QPushButton;
class QTimer;

namespace tovrik {

// The dialog that offers a raw recording found in the work folder: "test" in
// place of the recording just captured, or at start-up the recording that the
// last run left behind.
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

    // Offers the recording kept at start-up at `path`. Load makes it the
    // current recording; true when it was loaded. Any other answer (or a
    // failed load, which is shown) leaves it alone.
    bool OfferRecovered(const std::string& path);

    // After the editor closed: the recording just captured is the capture
    // source again if "test" was loaded. Reports a file error.
    void ReturnToCaptureFile();

private:
    void showEvent(QShowEvent* event) override;

    SharedState& state_;
    Dialogs& dialogs_;
    FoundRecording found_;
    // The recording being offered at start-up; empty while "test" is offered.
    std::string recoveredPath_;
    bool recoveredLoaded_ = false;
};

} // namespace tovrik
