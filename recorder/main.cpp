// TovrikRecorder: creates the application and the recorder window over the
// real devices, dialogs and system facts, and runs the event loop.
#include "recorder/capture/main.h"
#include "common/CommandLine.h"
#include "common/QtTranslations.h"
#include "recorder/capture/LevelIcons.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/WorkFolderLock.h"
#include "recorder/core/global.h"
#include "recorder/platform/AccessibleValue.h"
#include "recorder/platform/FocusFrame.h"
#include "recorder/platform/PortAudioWaveIn.h"
#include "recorder/platform/PortAudioWaveOut.h"
#include "recorder/platform/QtDialogs.h"
#include "recorder/platform/QtSystem.h"
#include "recorder/platform/ShowRequest.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>

#include <filesystem>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    // Answered before Qt looks for a display.
    if (const std::optional<int> status = tovrik::AnswerCommandLine(
            argc, argv,
            {"TovrikRecorder", TOVRIK_VERSION,
             "Records sound from the default input, in one go or as a loop, and edits it.",
             "Without an option the recorder window opens. See TovrikRecorder(1)."}))
        return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tovrik Recorder");
    // Ties the windows to the desktop entry (menu icon and name, also on Wayland).
    QGuiApplication::setDesktopFileName("example.tovrik_recorder.TovrikRecorder");
    // The editor and the dialogs show the program's icon too.
    QApplication::setWindowIcon(tovrik::ApplicationIcon());
    // Qt's own dialogs and buttons in the user's language; the program's
    // texts stay as they are.
    const std::unique_ptr<QTranslator> qtTranslations = tovrik::InstallQtTranslations();
    // The window fonts are asked for by name; Liberation Sans has the metrics
    // the window's layout was made for.
    for (const char* family : {"Microsoft Sans Serif", "MS Sans Serif"})
        QFont::insertSubstitution(family, "Liberation Sans");
    // The control with the keyboard focus shows it clearly, in every window.
    tovrik::ShowFocusFrames();
    // Screen readers read the meters, the time read-out and the volume.
    tovrik::InstallAccessibleValues();

    tovrik::SharedState state;
    // The sound server shows the streams under the program's name and icon,
    // and keeps the recorder's input and the editor's playback apart.
    tovrik::PortAudioWaveIn waveIn(
        tovrik::StreamLabel{"Tovrik Recorder", "tovrik-recorder", tovrik::MediaRole::Production});
    tovrik::PortAudioWaveOut waveOut(
        tovrik::StreamLabel{"Tovrik Recorder", "tovrik-recorder", tovrik::MediaRole::Music});
    tovrik::QtDialogs dialogs;
    tovrik::QtSystem system;
    std::unique_ptr<tovrik::TFormMain> window;
    try {
        window = std::make_unique<tovrik::TFormMain>(
            state, tovrik::RecorderServices{waveIn, waveOut, dialogs, system});
    } catch (const tovrik::RecorderAlreadyRunning& running) {
        // The user asked for the recorder: the running one comes forward, and
        // this start says why it goes.
        tovrik::RequestShow(
            (std::filesystem::path(running.Folder()) / tovrik::ShowSocketTitle).string());
        QMessageBox::information(nullptr, "Tovrik Recorder",
                                 QString::fromStdString(running.what()));
        return 0;
    } catch (const tovrik::FileError& error) {
        QMessageBox::critical(nullptr, "Tovrik Recorder", QString::fromStdString(error.what()));
        return 1;
    }
    dialogs.setParent(window.get());
    window->ListenForEndRequests();
    window->show();
    return QApplication::exec();
}
