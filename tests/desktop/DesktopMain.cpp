// The main of the desktop tests: a private Xvfb with Openbox, and a
// QApplication on it through Qt's X11 platform, so that stacking, focus and
// placement are the window manager's, as on a user's desktop.
#include "tests/desktop/DesktopMain.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tovrik::test {
namespace {
XDesktop* desktop = nullptr;
}

XDesktop& Desktop() {
    return *desktop;
}

bool PollUntil(const std::function<bool()>& condition) {
    using Clock = std::chrono::steady_clock;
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

bool ManagedAndViewable(const QWidget& window) {
    const std::vector<std::uint32_t> stack = Desktop().stackingOrder();
    return std::find(stack.begin(), stack.end(), XId(window)) != stack.end() &&
           Desktop().viewable(XId(window));
}

} // namespace tovrik::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::unique_ptr<tovrik::test::XDesktop> desktop;
    try {
        desktop = std::make_unique<tovrik::test::XDesktop>();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "No X desktop for the tests: %s\n", error.what());
        return 1;
    }
    tovrik::test::desktop = desktop.get();
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(desktop->display()));
    qunsetenv("QT_SCALE_FACTOR");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    tovrik::test::desktop = nullptr;
    return result;
}
