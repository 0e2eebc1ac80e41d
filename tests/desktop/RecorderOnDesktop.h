// The recorder window on the private desktop, with the real dialogs and
// simulated sound devices.
#pragma once

#include "recorder/capture/main.h"
#include "recorder/platform/QtDialogs.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/SimulatedWaveIn.h"
#include "tests/support/SimulatedWaveOut.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tovrik::test {

class RecorderOnDesktop : public testing::Test {
protected:
    // Shows the window, its program in a private folder.
    RecorderOnDesktop();
    // The same with the input device named `deviceName`.
    explicit RecorderOnDesktop(std::string deviceName);

    // Three seconds of the simulated device's signal, recorded and stopped.
    void RecordThreeSeconds();

    TempDir folder;
    FakeSystem system;
    SimulatedWaveIn device;
    SimulatedWaveOut output;
    QtDialogs dialogs;
    SharedState state;
    std::unique_ptr<TFormMain> window;

private:
    void Show();
};

} // namespace tovrik::test
