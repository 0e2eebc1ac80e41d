// The save-format dialog TFormSaveSettings (unit SaveSettings). Opened from the
// recorder window and the editor.
#pragma once

#include "recorder/core/global.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QSlider;
class QTabWidget;

namespace tovrik {

// The save-format dialog: a page for each of WAV, MP3, FLAC, Opus and
// Vorbis and a title field, whose controls show SaveFormat when the dialog
// opens and are written back into it on every close (OK, close box or
// Escape alike; there is no cancel). The active page decides the format. Created once and kept, so
// the lists keep their last items between openings.
class TFormSaveSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormSaveSettings(SharedState& state, QWidget* parent = nullptr);

    QTabWidget* PControlFormat = nullptr;
    QWidget* TSheetWav = nullptr;
    QWidget* TSheetMP3 = nullptr;
    QWidget* TSheetFlac = nullptr;
    QWidget* TSheetOpus = nullptr;
    QWidget* TSheetVorbis = nullptr;

    QLabel* ImageWAV = nullptr;
    QLabel* LabWavSpsIn = nullptr;
    QComboBox* CBoxWavSpsIn = nullptr;
    QLabel* LabWavChannel = nullptr;
    QComboBox* CBoxWavChannel = nullptr;
    QLabel* LabWavBits = nullptr;
    QComboBox* CBoxWavBits = nullptr;

    QLabel* ImageMP3 = nullptr;
    QLabel* LabMP3BitRate = nullptr;
    QComboBox* CBoxMP3BitRate = nullptr;
    QLabel* LabMP3Mode = nullptr;
    QComboBox* CBoxMP3Mode = nullptr;
    QGroupBox* GBoxVBR = nullptr;
    QCheckBox* ChBoxEnableVBR = nullptr;
    QLabel* LabMinBRate = nullptr;
    QComboBox* CBoxMinBRate = nullptr;
    QLabel* LabMaxBRate = nullptr;
    QComboBox* CBoxMaxBRate = nullptr;
    QLabel* LabVBRQuality = nullptr;
    QSlider* TBarVBRQuality = nullptr;
    QLabel* LabBest = nullptr;
    QLabel* LabWorst = nullptr;
    QCheckBox* ChBoxCopyright = nullptr;
    QCheckBox* ChBoxOriginal = nullptr;
    QCheckBox* ChBoxPrivate = nullptr;

    QLabel* LabFlacSpsIn = nullptr;
    QComboBox* CBoxFlacSpsIn = nullptr;
    QLabel* LabFlacChannel = nullptr;
    QComboBox* CBoxFlacChannel = nullptr;
    QLabel* LabFlacBits = nullptr;
    QComboBox* CBoxFlacBits = nullptr;
    QLabel* LabFlacLevel = nullptr;
    QComboBox* CBoxFlacLevel = nullptr;

    QLabel* LabOpusBitRate = nullptr;
    QComboBox* CBoxOpusBitRate = nullptr;
    QLabel* LabOpusChannel = nullptr;
    QComboBox* CBoxOpusChannel = nullptr;

    QLabel* LabVorbisQuality = nullptr;
    QComboBox* CBoxVorbisQuality = nullptr;
    QLabel* LabVorbisChannel = nullptr;
    QComboBox* CBoxVorbisChannel = nullptr;

    QLabel* LabTitle = nullptr;
    QLineEdit* EditTitle = nullptr;

    QPushButton* BitBtnOK = nullptr;

    // The lists' starting items, kept when SaveFormat holds a value they lack.
    void FormCreate();
    // Names the lists and the slider after their labels, for screen readers.
    void NameAfterLabels();
    // Shows SaveFormat in the controls and opens the page of its format.
    void FormShow();
    // The page the user switched to becomes the save format.
    void PControlFormatChange();
    // Writes the controls back into SaveFormat.
    void FormClose();

    // Every way of closing ends here, so every close writes back.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateWavPage();
    void CreateMp3Page();
    void CreateFlacPage();
    void CreateOpusPage();
    void CreateVorbisPage();
    // Makes `active` the shown page and writes its tab in capitals.
    void ShowActivePage(QWidget* active);

    SharedState& state_;
};

} // namespace tovrik
