/*
 * Runs a local Qt event loop so that timers and queued signals fire inside a test, either for a
 * set time or until a condition holds. It also formats shown messages for a failure's output.
 */
#include "tests/capture/EventLoopWaits.h"

#include <QEventLoop>
#include <QTimer>

namespace tovrik::test {

void RunEventLoop(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunEventLoopUntil(QTimer* timer, const std::function<bool()>& done,
                       std::chrono::milliseconds limit) {
    // A condition that already holds returns at once, without entering the loop.
    if (done())
        return true;
    QEventLoop loop;
    QObject::connect(timer, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    // Checked once more after the loop, so a timeout still reports whether the condition held at
    // the end.
    return done();
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts)
        joined += "\"" + text + "\" ";
    return joined;
}

} // namespace tovrik::test
