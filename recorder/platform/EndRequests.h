// Requests to end the program that come from outside its windows: the
// signals SIGTERM, SIGHUP and SIGINT, and exit() called by a library (Qt's
// X11 layer ends the process so when the connection to the display breaks).
// Used by the recorder window.
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace tovrik {

// While it exists, SIGTERM, SIGHUP and SIGINT no longer end the process at
// once: their handler only writes the signal's number to a pipe, and
// onSignal runs with it from the event loop of the window thread. Each
// handler is used once (a second signal of a kind ends the process as
// usual). An exit() from anywhere runs onExit first, once, on the thread
// that called exit(), before static objects are destroyed. One object at a
// time; its destruction puts the usual handlers back and disarms onExit.
class EndRequests {
public:
    EndRequests(std::function<void(int signal)> onSignal, std::function<void()> onExit);
    ~EndRequests();
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

    // Runs onExit unless it ran already; exit() calls this.
    void RunExitHandler();

private:
    void ReadSignals();

    std::function<void(int signal)> onSignal_;
    std::function<void()> onExit_;
    int readEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tovrik
