// The editor stays on top of other windows; every box it opens must still
// appear above it and take the keyboard focus, under a real window manager.
#include "recorder/capture/main.h"
#include "recorder/editor/Edit.h"
#include "recorder/platform/QtDialogs.h"
#include "tests/desktop/DesktopMain.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/SimulatedWaveIn.h"
#include "tests/support/SimulatedWaveOut.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Lets the program and the window manager work until `condition` holds;
// false after 10 seconds.
bool PollUntil(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::uint32_t XId(const QWidget& window) {
    return static_cast<std::uint32_t>(window.winId());
}

// Where the X server has a box opened from the editor.
struct Placement {
    bool shown = false;
    bool aboveEditor = false;
    bool viewable = false;
    bool focused = false;
};

// The recorder window on the private desktop with a short recording from a
// simulated device, the real dialogs and the editor open.
class EditorOnDesktop : public testing::Test {
protected:
    EditorOnDesktop() {
        fs::create_directories(folder / "bin");
        system.programPathValue = (folder / "bin" / "TovrikRecorder").string();
        system.appDataFolderValue = (folder / "appdata").string();
        device.setDeviceName("Line In");
        window =
            std::make_unique<TFormMain>(state, RecorderServices{device, output, dialogs, system});
        dialogs.setParent(window.get());
        window->show();
        Record();
    }

    // Three seconds of the simulated device's signal.
    void Record() {
        window->TimerStatusTimer();
        window->BtnRecordClick();
        for (int tick = 0; tick < 30; ++tick) {
            device.advance(100);
            window->TimerRecTimer();
        }
        window->BtnStopClick();
    }

    // Opens the editor, runs `act` in it once the window manager shows it,
    // then closes it.
    void WithEditor(const std::function<void(TFormEdit&)>& act) {
        TFormEdit& editor = window->Editor();
        QTimer::singleShot(0, [&] {
            editorShown = PollUntil([&] { return IsManagedAndViewable(editor); });
            if (editorShown)
                act(editor);
            editor.close();
        });
        window->BtnEditClick();
    }

    bool IsManagedAndViewable(const QWidget& widget) const {
        const std::vector<std::uint32_t> stack = test::Desktop().stackingOrder();
        return std::find(stack.begin(), stack.end(), XId(widget)) != stack.end() &&
               test::Desktop().viewable(XId(widget));
    }

    // Runs `open` in the editor; once its box is the active modal window,
    // waits for the window manager to place it above the editor with the
    // focus, notes where it is, then closes it. The watch is a timer that
    // never waits itself: the command may let messages run before its box
    // opens.
    Placement PlacementOf(TFormEdit& editor, const std::function<void()>& open) {
        Placement placement;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box == &editor || !IsManagedAndViewable(*box)) {
                if (Clock::now() > deadline)
                    watch.stop();
                return;
            }
            placement.shown = true;
            const std::vector<std::uint32_t> stack = test::Desktop().stackingOrder();
            const auto boxAt = std::find(stack.begin(), stack.end(), XId(*box));
            const auto editorAt = std::find(stack.begin(), stack.end(), XId(editor));
            placement.aboveEditor = editorAt != stack.end() && boxAt > editorAt;
            placement.viewable = test::Desktop().viewable(XId(*box));
            placement.focused = test::Desktop().activeWindow() == XId(*box);
            const bool settled = placement.aboveEditor && placement.viewable && placement.focused;
            if (settled || Clock::now() > deadline) {
                watch.stop();
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
            }
        });
        watch.start();
        open();
        watch.stop();
        return placement;
    }

    test::TempDir folder;
    test::FakeSystem system;
    test::SimulatedWaveIn device;
    test::SimulatedWaveOut output;
    QtDialogs dialogs;
    SharedState state;
    std::unique_ptr<TFormMain> window;
    bool editorShown = false;
};

TEST_F(EditorOnDesktop, EveryBoxOpenedFromTheEditorIsAboveItViewableAndFocused) {
    struct Case {
        const char* name;
        std::function<void(TFormEdit&)> open;
    };
    const Case cases[] = {
        // Without a selection.
        {"Please Select Waveform!", [](TFormEdit& e) { e.menuSaveSelection->trigger(); }},
        {"Insert Silence", [](TFormEdit& e) { e.menuSilence->trigger(); }},
        {"Save All", [](TFormEdit& e) { e.menuSaveAll->trigger(); }},
        {"save settings", [](TFormEdit& e) { e.menuSaveSettings->trigger(); }},
        {"About", [](TFormEdit& e) { e.menuAbout->trigger(); }},
        // With everything selected.
        {"Amplify",
         [](TFormEdit& e) {
             e.menuSelectAll->trigger();
             e.menuAmplify->trigger();
         }},
        {"Save Selection", [](TFormEdit& e) { e.menuSaveSelection->trigger(); }},
    };
    std::vector<Placement> placements;
    WithEditor([&](TFormEdit& editor) {
        for (const Case& c : cases)
            placements.push_back(PlacementOf(editor, [&] { c.open(editor); }));
    });

    ASSERT_TRUE(editorShown);
    ASSERT_EQ(placements.size(), std::size(cases));
    for (std::size_t i = 0; i < placements.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(placements[i].shown);
        EXPECT_TRUE(placements[i].aboveEditor);
        EXPECT_TRUE(placements[i].viewable);
        EXPECT_TRUE(placements[i].focused);
    }
}

} // namespace
} // namespace tovrik
