// The editor stays on top of other windows; every box it opens must still
// appear above it and take the keyboard focus, under a real window manager.
#include "recorder/editor/Edit.h"
#include "tests/desktop/DesktopMain.h"
#include "tests/desktop/RecorderOnDesktop.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tovrik {
namespace {

using Clock = std::chrono::steady_clock;
using test::ManagedAndViewable;
using test::PollUntil;
using test::XId;

// Where the X server has a box opened from the editor.
struct Placement {
    bool shown = false;
    bool aboveEditor = false;
    bool viewable = false;
    bool focused = false;
};

// The recorder window on the private desktop with a short recording from a
// simulated device, and the editor open.
class EditorOnDesktop : public test::RecorderOnDesktop {
protected:
    EditorOnDesktop() : RecorderOnDesktop("Line In") { RecordThreeSeconds(); }

    // Opens the editor, runs `act` in it once the window manager shows it,
    // then closes it.
    void WithEditor(const std::function<void(TFormEdit&)>& act) {
        TFormEdit& editor = window->Editor();
        QTimer::singleShot(0, [&] {
            editorShown = PollUntil([&] { return ManagedAndViewable(editor); });
            if (editorShown)
                act(editor);
            editor.close();
        });
        window->BtnEditClick();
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
            if (!box || box == &editor || !ManagedAndViewable(*box)) {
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
