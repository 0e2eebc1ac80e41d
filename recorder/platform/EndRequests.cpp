#include "recorder/platform/EndRequests.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace tovrik {
namespace {

constexpr std::array<int, 3> EndSignals{SIGTERM, SIGHUP, SIGINT};

// A signal handler and exit() reach the object only through process-wide
// values: the pipe's writing end and the object whose exit handler is armed.
volatile std::sig_atomic_t signalPipe = -1;
EndRequests* armed = nullptr;

extern "C" void WriteSignalNumber(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing else is safe here; a full pipe drops the byte, and an earlier
    // one is waiting to be read anyway.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &number, 1);
    errno = savedErrno;
}

extern "C" void RunArmedExitHandler() {
    if (armed)
        armed->RunExitHandler();
}

} // namespace

EndRequests::EndRequests(std::function<void(int signal)> onSignal, std::function<void()> onExit)
    : onSignal_(std::move(onSignal)), onExit_(std::move(onExit)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("no pipe for the end signals");
    readEnd_ = ends[0];
    signalPipe = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadSignals(); });

    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : EndSignals)
        ::sigaction(signal, &action, nullptr);

    static const bool registered = std::atexit(RunArmedExitHandler) == 0;
    if (registered)
        armed = this;
}

EndRequests::~EndRequests() {
    armed = nullptr;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : EndSignals)
        ::sigaction(signal, &action, nullptr);
    notifier_.reset();
    ::close(signalPipe);
    signalPipe = -1;
    ::close(readEnd_);
}

void EndRequests::RunExitHandler() {
    if (std::function<void()> onExit = std::exchange(onExit_, nullptr))
        onExit();
}

void EndRequests::ReadSignals() {
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(readEnd_, numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            onSignal_(numbers[i]);
}

} // namespace tovrik
