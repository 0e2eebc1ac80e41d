// The board window TForm1 (unit Unit1): the sound buttons, volume bar and stop
// button. Created by the board's main.
#pragma once

#include "board/Mcidevice.h"

#include <QWidget>

#include <array>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace tovrik {

// The folder the board plays its sounds from: home + "/SoundCard/rore/".
std::string SoundFolderUnder(const std::string& home);

// The board window: 127 sound buttons on four pages, a volume scroll bar
// and a stop button.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    static constexpr int ButtonCount = 127;

    TForm1(Mcidevice& mci, std::string soundFolder, QWidget* parent = nullptr);

    // Plays the sound's file (see SoundPath) at the scroll bar's volume.
    void PlayBoardSound(const std::string& soundName);

    void SoundButtonClick(int number);
    void StopButtonClick();
    void VolumeScrollBarChange();

protected:
    // A sound button's tooltip names the file it plays now, which files put
    // into the folder while the board runs may change.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateSoundButtons();
    std::uint8_t VolumeSetting() const;
    // The file a button plays, shown as its tooltip: soundFolder + soundName
    // + ".mp3", or when that does not exist the first of ".flac", ".ogg",
    // ".opus" and ".wav" that does (".mp3" when none does).
    std::string SoundPath(std::string_view soundName) const;

    Mcidevice& mci_;
    std::string soundFolder_;

    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QScrollBar* VolumeScrollBar = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* StopButton = nullptr;
    QTabWidget* PageControl1 = nullptr;
    std::array<QWidget*, 4> TabSheets{};
    QLabel* Image1 = nullptr;
    QPushButton* WebSiteButton = nullptr;
    std::array<QPushButton*, ButtonCount> Buttons{};
};

} // namespace tovrik
