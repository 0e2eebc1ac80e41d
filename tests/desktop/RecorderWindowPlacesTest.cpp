// Where the recorder window's own windows open under a real window manager,
// which frames them: only there do a window's frame and client area differ.
#include "recorder/core/About.h"
#include "tests/desktop/DesktopMain.h"
#include "tests/desktop/RecorderOnDesktop.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

namespace tovrik {
namespace {

using Clock = std::chrono::steady_clock;

using ScreenRect = test::XDesktop::Rect;

// Where the window manager has framed a window, as the X server says.
std::optional<ScreenRect> FrameOf(const QWidget& window) {
    return test::Desktop().frameOnScreen(test::XId(window));
}

// The frame of `window` once it has stood still over thirty checks in a
// row: the window manager may still move a window it has just mapped.
class SettledFrame {
public:
    std::optional<ScreenRect> Check(const QWidget& window) {
        const std::optional<ScreenRect> frame = FrameOf(window);
        const bool same = frame && last_ && frame->x == last_->x && frame->y == last_->y &&
                          frame->width == last_->width && frame->height == last_->height;
        unchanged_ = same ? unchanged_ + 1 : 0;
        last_ = frame;
        return unchanged_ >= 30 ? last_ : std::nullopt;
    }

private:
    std::optional<ScreenRect> last_;
    int unchanged_ = 0;
};

using RecorderWindowPlaces = test::RecorderOnDesktop;

// The About window's frame and the recorder window's, read together.
struct Frames {
    ScreenRect About;
    ScreenRect Recorder;
};

// Opens the About window from the menu and gives both frames once the window
// manager has framed the About window and stopped moving it; closes it again.
std::optional<Frames> FramesWithAbout(TFormMain& window) {
    std::optional<Frames> frames;
    // The watch never waits itself: it looks at each tick of the box's own
    // event loop.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    QTimer watch;
    watch.setInterval(10);
    SettledFrame settled;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TFormAbout*>(QApplication::activeModalWidget());
        const std::optional<ScreenRect> about = box ? settled.Check(*box) : std::nullopt;
        const std::optional<ScreenRect> recorder = FrameOf(window);
        if (about && recorder)
            frames = Frames{*about, *recorder};
        if (frames || Clock::now() > deadline) {
            watch.stop();
            if (box)
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        }
    });
    watch.start();
    window.menuAboutClick();
    return frames;
}

TEST_F(RecorderWindowPlaces, AboutOpensWithItsFrameCentredOnTheRecorderWindowsFrame) {
    SettledFrame settled;
    ASSERT_TRUE(test::PollUntil([&] { return settled.Check(*window).has_value(); }));
    // Centres compared in half pixels.
    const auto twiceCentre = [](int start, int length) { return 2 * start + length - 1; };
    for (const char* opening : {"first", "second"}) {
        const std::optional<Frames> frames = FramesWithAbout(*window);
        ASSERT_TRUE(frames.has_value()) << opening;
        const ScreenRect& about = frames->About;
        const ScreenRect& recorder = frames->Recorder;
        EXPECT_LE(
            std::abs(twiceCentre(about.x, about.width) - twiceCentre(recorder.x, recorder.width)),
            1)
            << opening << ": About at " << about.x << "," << about.y << " " << about.width << "x"
            << about.height << ", recorder at " << recorder.x << "," << recorder.y << " "
            << recorder.width << "x" << recorder.height;
        EXPECT_LE(
            std::abs(twiceCentre(about.y, about.height) - twiceCentre(recorder.y, recorder.height)),
            1)
            << opening;
    }
}

} // namespace
} // namespace tovrik
