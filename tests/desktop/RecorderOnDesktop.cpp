/*
 * Sets up the recorder window for desktop tests. Both constructors point the fake system's program
 * path and app-data folder into the fixture's private folder, then show the window.
 * RecordThreeSeconds records by calling the window's handlers directly.
 */
#include "tests/desktop/RecorderOnDesktop.h"

#include <filesystem>
#include <utility>

namespace tovrik::test {

RecorderOnDesktop::RecorderOnDesktop() {
    Show();
}

RecorderOnDesktop::RecorderOnDesktop(std::string deviceName) {
    device.setDeviceName(std::move(deviceName));
    Show();
}

void RecorderOnDesktop::Show() {
    std::filesystem::create_directories(folder / "bin");
    system.programPathValue = (folder / "bin" / "TovrikRecorder").string();
    system.appDataFolderValue = (folder / "appdata").string();
    window = std::make_unique<TFormMain>(state, RecorderServices{device, output, dialogs, system});
    dialogs.setParent(window.get());
    window->show();
}

void RecorderOnDesktop::RecordThreeSeconds() {
    window->TimerStatusTimer();
    window->BtnRecordClick();
    // Thirty ticks of 100 make three seconds of device time, and each tick is followed by the
    // recording timer.
    for (int tick = 0; tick < 30; ++tick) {
        device.advance(100);
        window->TimerRecTimer();
    }
    window->BtnStopClick();
}

} // namespace tovrik::test
