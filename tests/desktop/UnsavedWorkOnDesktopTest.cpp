// Unsaved work under a real window manager: Alt+F4 on the recorder window
// with an unsaved recording, and on the editor with unsaved edits, brings up
// the desktop's Save/Discard/Cancel question above the window and with the
// focus; Cancel leaves everything as it was, Discard closes.
#include "recorder/editor/Edit.h"
#include "tests/desktop/DesktopMain.h"
#include "tests/desktop/RecorderOnDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::ManagedAndViewable;
using test::PollUntil;
using test::XId;

std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the close requests (the window manager's, for Alt+F4) that reach a
// window.
class CloseRequests : public QObject {
public:
    explicit CloseRequests(QWidget& window) { window.installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

// The question as the window manager shows it.
struct Question {
    bool shown = false;
    std::string text;
    QMessageBox::StandardButtons buttons;
    bool aboveWindow = false;
    bool focused = false;
};

// The recorder window on the private desktop with three seconds recorded
// from a simulated device, never saved.
class UnsavedOnDesktop : public test::RecorderOnDesktop {
protected:
    UnsavedOnDesktop() : RecorderOnDesktop("Line In") { RecordThreeSeconds(); }

    // Presses Alt+F4 once `target` has the focus (asked for as a click on it
    // would); the question that comes up over it is noted and answered with
    // `answer`. True when the keys went through and the box had gone again.
    bool AltF4(QWidget& target, QMessageBox::StandardButton answer, Question& question) {
        target.activateWindow();
        if (!PollUntil([&] {
                return ManagedAndViewable(target) && test::Desktop().activeWindow() == XId(target);
            }))
            return false;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !ManagedAndViewable(*box)) {
                if (Clock::now() > deadline)
                    watch.stop();
                return;
            }
            const std::vector<std::uint32_t> stack = test::Desktop().stackingOrder();
            const auto boxAt = std::find(stack.begin(), stack.end(), XId(*box));
            const auto targetAt = std::find(stack.begin(), stack.end(), XId(target));
            question.shown = true;
            question.text = box->text().toStdString();
            question.buttons = box->standardButtons();
            question.aboveWindow = targetAt != stack.end() && boxAt > targetAt;
            question.focused = test::Desktop().activeWindow() == XId(*box);
            if ((question.aboveWindow && question.focused) || Clock::now() > deadline) {
                watch.stop();
                if (QAbstractButton* button = box->button(answer))
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            }
        });
        watch.start();
        // Right after a window came up, the window manager may drop a first
        // press; a user would press again while the window stays. A press
        // that reached the window is not repeated: on a busy machine its
        // question may come late, and a second press would ask again.
        const CloseRequests requests(target);
        for (int press = 0; press < 3 && requests.count() == 0 && target.isVisible(); ++press) {
            if (!test::Desktop().pressKeys("alt+F4"))
                return false;
            const auto waitEnd = Clock::now() + std::chrono::seconds(5);
            while (requests.count() == 0 && target.isVisible() && Clock::now() < waitEnd) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return PollUntil([&] {
            return !watch.isActive() &&
                   !qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        });
    }

    fs::path WorkFile(const char* name) const { return folder / "bin" / "Temp" / name; }
};

constexpr QMessageBox::StandardButtons SaveDiscardCancel =
    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;

TEST_F(UnsavedOnDesktop, AltF4OnTheRecorder_AsksAboveIt_CancelKeepsAllDiscardCloses) {
    const std::vector<char> recorded = ReadFile(WorkFile("Tovrik.raw"));
    ASSERT_EQ(recorded.size(), 30 * BlockBytes);

    Question cancelled;
    ASSERT_TRUE(AltF4(*window, QMessageBox::Cancel, cancelled));
    EXPECT_TRUE(cancelled.shown);
    EXPECT_EQ(cancelled.text, "The recording has not been saved.");
    EXPECT_EQ(cancelled.buttons, SaveDiscardCancel);
    EXPECT_TRUE(cancelled.aboveWindow);
    EXPECT_TRUE(cancelled.focused);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(PollUntil([&] { return ManagedAndViewable(*window); }));
    EXPECT_EQ(ReadFile(WorkFile("Tovrik.raw")), recorded);

    Question discarded;
    ASSERT_TRUE(AltF4(*window, QMessageBox::Discard, discarded));
    EXPECT_TRUE(discarded.shown);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(fs::exists(WorkFile("Tovrik.raw")));
}

TEST_F(UnsavedOnDesktop, AltF4OnTheEditorWithEdits_AsksAboveIt_CancelKeepsTheEditsDiscardCloses) {
    TFormEdit& editor = window->Editor();
    Question cancelled;
    Question discarded;
    bool cancelledKept = false;
    bool discardClosed = false;
    QTimer::singleShot(0, [&] {
        state.SelStart = 5;
        state.SelEnd = 10;
        editor.menuDeleteClick();
        const std::uint32_t edited = state.LengthBlocks;
        if (AltF4(editor, QMessageBox::Cancel, cancelled))
            cancelledKept =
                editor.isVisible() && editor.HasUnsavedEdits() && state.LengthBlocks == edited;
        discardClosed = AltF4(editor, QMessageBox::Discard, discarded) && !editor.isVisible();
        if (editor.isVisible())
            editor.CloseWithoutAsking();
    });
    window->BtnEditClick();

    EXPECT_TRUE(cancelled.shown);
    EXPECT_EQ(cancelled.text, "The changes made in the editor have not been saved.");
    EXPECT_EQ(cancelled.buttons, SaveDiscardCancel);
    EXPECT_TRUE(cancelled.aboveWindow) << "above the editor, which stays on top";
    EXPECT_TRUE(cancelled.focused);
    EXPECT_TRUE(cancelledKept);
    EXPECT_TRUE(discarded.shown);
    EXPECT_TRUE(discarded.aboveWindow);
    EXPECT_TRUE(discarded.focused);
    EXPECT_TRUE(discardClosed);
    EXPECT_TRUE(window->isVisible()) << "closing the editor leaves the recorder";
}

} // namespace
} // namespace tovrik
