// A recorder in a process of its own, for the tests that kill it or hold it
// up: the recorder window on the real PortAudio layer, whose default ALSA
// capture device reads descriptor 3 (a PacedRawSource of the test), driven by
// commands on standard input.
//
// Arguments: the program path and the application-data folder to report.
// Offscreen unless QT_QPA_PLATFORM says otherwise; SIGTERM, SIGHUP and
// SIGINT end it as they end the program.
// Commands, one per line: "loop <halves>", "record", "stop", "quit". Answers on standard
// output, one line each: "open" once the input device is open, "loop" once
// loop mode is set, "recording"
// once a recording runs, after "stop" one "message <text>" per message box
// shown and then "stopped <LengthBlocks>", and "bye" before the exit. A
// start on a work folder that another recorder holds answers "running
// <message>" and ends.
#include "recorder/capture/main.h"
#include "recorder/platform/PortAudioWaveIn.h"
#include "recorder/platform/PortAudioWaveOut.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int InputDescriptor = 3;

void Answer(const std::string& line) {
    std::cout << line << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: recording_child PROGRAM_PATH APPDATA_FOLDER\n";
        return 2;
    }
    using namespace tovrik;
    const test::AlsaTestConfig alsa{test::AlsaTestConfig::InputDescriptor{InputDescriptor}};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    SharedState state;
    PortAudioWaveIn waveIn;
    PortAudioWaveOut waveOut;
    test::ScriptedDialogs dialogs;
    test::FakeSystem system;
    system.programPathValue = argv[1];
    system.appDataFolderValue = argv[2];
    std::unique_ptr<TFormMain> created;
    try {
        created =
            std::make_unique<TFormMain>(state, RecorderServices{waveIn, waveOut, dialogs, system});
    } catch (const RecorderAlreadyRunning& running) {
        Answer(std::string("running ") + running.what());
        return 0;
    }
    TFormMain& window = *created;
    window.ListenForEndRequests();
    window.show();

    QTimer watch;
    bool announcedOpen = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (state.Recorder.InputOpen() && !announcedOpen) {
            announcedOpen = true;
            Answer("open");
        }
    });
    watch.start(50);

    QSocketNotifier commands(0, QSocketNotifier::Read);
    const auto run = [&](const std::string& command) {
        if (command == "quit") {
            commands.setEnabled(false);
            window.close();
            Answer("bye");
            QApplication::quit();
        } else if (command.starts_with("loop ")) {
            // Loop mode with a ring of the given number of halves, so that a
            // test sees it wrap within seconds.
            window.CmbBoxTime->setCurrentIndex(1);
            window.CmbBoxTimeChange();
            state.LoopHalves = std::stoi(command.substr(5));
            Answer("loop");
        } else if (command == "record") {
            window.BtnRecordClick();
            if (state.Recorder.IsRecording())
                Answer("recording");
        } else if (command == "stop") {
            const std::size_t shown = dialogs.messages().size();
            window.BtnStopClick();
            const std::vector<std::string> messages = dialogs.messages();
            for (std::size_t i = shown; i < messages.size(); ++i)
                Answer("message " + messages[i]);
            Answer("stopped " + std::to_string(state.LengthBlocks));
        }
    };
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        // Lines that came together wait in the stream's buffer.
        do {
            std::string command;
            run(std::getline(std::cin, command) ? command : "quit");
        } while (commands.isEnabled() && std::cin.rdbuf()->in_avail() > 0);
    });
    return QApplication::exec();
}
