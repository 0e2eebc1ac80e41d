// The About window TFormAbout. Opened from the recorder window and the editor.
#pragma once

#include "recorder/platform/Dialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tovrik {

// The About window, shared by the recorder window and the editor.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* WebAddress = "https://www.tovrik-recorder.example/";

    TFormAbout(Dialogs& dialogs, QWidget* parent = nullptr);

    QLabel* Lab1 = nullptr;
    QLabel* Lab2 = nullptr;
    QLabel* LabWWW = nullptr;
    QPushButton* BitBtnClose = nullptr;

    void BitBtnCloseClick();
    void LabWWWClick();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();

    Dialogs& dialogs_;
};

} // namespace tovrik
