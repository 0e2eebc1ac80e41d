// Jinglepad: the sound-effect board.
#include "board/BoardApplication.h"
#include "board/Mcidevice.h"
#include "board/MediaCommands.h"
#include "board/PortAudioMediaPlayer.h"
#include "board/Unit1.h"
#include "common/CommandLine.h"
#include "common/QtTranslations.h"

#include <QDir>

#include <memory>
#include <optional>

int main(int argc, char** argv) {
    // Answered before Qt looks for a display.
    if (const std::optional<int> status = tovrik::AnswerCommandLine(
            argc, argv,
            {"Jinglepad", TOVRIK_VERSION, "Plays sound effects from a board of 127 buttons.",
             "Without an option the board opens. See Jinglepad(1)."}))
        return *status;
    tovrik::BoardApplication app(argc, argv);
    tovrik::BoardApplication::setApplicationName("Jinglepad");
    // Ties the window to the desktop entry (menu icon and name, also on Wayland).
    tovrik::BoardApplication::setDesktopFileName("example.tovrik_recorder.Jinglepad");
    // Qt's own buttons in the user's language; the board's texts stay as they are.
    const std::unique_ptr<QTranslator> qtTranslations = tovrik::InstallQtTranslations();
    // The sound server shows the board's sounds under its name and icon, as
    // event sounds.
    tovrik::PortAudioMediaPlayer player(
        {}, tovrik::StreamLabel{"Jinglepad", "jinglepad", tovrik::MediaRole::Event});
    tovrik::MediaCommandInterpreter commands(player);
    tovrik::Mcidevice mci(commands);
    tovrik::TForm1 Form1(mci, tovrik::SoundFolderUnder(QDir::homePath().toStdString()));
    Form1.show();
    return app.exec();
}
