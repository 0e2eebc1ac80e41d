#include "tests/support/PacedRawSource.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <system_error>
#include <vector>

namespace tovrik::test {

namespace {

constexpr std::size_t FrameBytes = 4;
// What one send hands the socket at most: whole frames, and less than the
// socket's smallest send buffer takes at once.
constexpr std::size_t ChunkBytes = 2048;
// How soon a send the full socket refused is tried again.
constexpr std::chrono::milliseconds ResendInterval{1};
constexpr std::size_t BacklogBytes =
    PacedRawSource::FramesPerSecond * PacedRawSource::Backlog.count() / 1000 * FrameBytes;

std::system_error systemError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

std::uint64_t framesDueAfter(PacedRawSource::Clock::duration elapsed) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    return static_cast<std::uint64_t>(micros) * PacedRawSource::FramesPerSecond / 1'000'000;
}

void appendFrame(std::deque<char>& bytes, StereoSample frame) {
    const std::int16_t samples[2] = {frame.left, frame.right};
    const auto* first = reinterpret_cast<const char*>(samples);
    bytes.insert(bytes.end(), first, first + FrameBytes);
}

// Bytes sent but not read yet.
std::size_t unreadBytes(int readEnd) {
    int bytes = 0;
    return ioctl(readEnd, FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : 0;
}

} // namespace

PacedRawSource::PacedRawSource(Signal signal) : signal_(std::move(signal)) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw systemError("socketpair");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // A read returns only once it has all it asked for. The socket itself
    // holds only a small chunk ahead of the reader (the kernel's smallest send
    // buffer), so that the frames waiting to be read stay in this object,
    // where only the sender thread drops them.
    const int wholeRead = INT_MAX;
    const int smallestSendBuffer = 1;
    if (setsockopt(readEnd_, SOL_SOCKET, SO_RCVLOWAT, &wholeRead, sizeof wholeRead) != 0 ||
        setsockopt(writeEnd_, SOL_SOCKET, SO_SNDBUF, &smallestSendBuffer,
                   sizeof smallestSendBuffer) != 0) {
        const std::system_error error = systemError("setsockopt");
        close(readEnd_);
        close(writeEnd_);
        throw error;
    }
    sender_ = std::thread([this] { run(); });
}

PacedRawSource::~PacedRawSource() {
    stopSending();
    close(writeEnd_);
    close(readEnd_);
}

void PacedRawSource::end() {
    stopSending();
    shutdown(writeEnd_, SHUT_WR);
}

void PacedRawSource::stopSending() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (sender_.joinable())
        sender_.join();
}

void PacedRawSource::run() {
    const Clock::time_point start = Clock::now();
    std::uint64_t generated = 0;
    // Frames due but not in the socket yet, oldest first; sends never block,
    // so that stopping never waits for a reader.
    std::deque<char> pending;
    std::vector<char> chunk(ChunkBytes);
    std::unique_lock lock(mutex_);
    for (Clock::time_point tick = start;; tick += SendInterval) {
        const std::uint64_t due = framesDueAfter(Clock::now() - start);
        for (; generated < due; ++generated)
            appendFrame(pending, signal_(generated));
        generated_ = generated;
        // Like a device's buffer, keep only the newest frames nobody has read.
        // The oldest are the chunk in the socket: whole frames, as the reader
        // takes whole frames of the whole frames sent. A partly sent frame at
        // the front of the rest goes out whole.
        const std::size_t inSocket = unreadBytes(readEnd_);
        std::size_t unread = inSocket + pending.size();
        if (unread > BacklogBytes && inSocket % FrameBytes == 0) {
            const ssize_t received = recv(readEnd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (received > 0) {
                unread -= static_cast<std::size_t>(received);
                droppedBytes_ += static_cast<std::size_t>(received);
            }
        }
        const std::size_t partFrame = pending.size() % FrameBytes;
        if (unread > BacklogBytes) {
            const std::size_t drop =
                std::min(pending.size() - partFrame,
                         (unread - BacklogBytes + FrameBytes - 1) / FrameBytes * FrameBytes);
            const auto first = pending.begin() + static_cast<std::ptrdiff_t>(partFrame);
            pending.erase(first, first + static_cast<std::ptrdiff_t>(drop));
            droppedBytes_ += drop;
        }
        // Hand the reader what the socket takes, as fast as it reads, until
        // the next tick.
        while (!pending.empty()) {
            const std::size_t bytes = std::min(pending.size(), ChunkBytes);
            std::copy_n(pending.begin(), bytes, chunk.begin());
            const ssize_t sent = send(writeEnd_, chunk.data(), bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0)
                pending.erase(pending.begin(), pending.begin() + sent);
            else if (wake_.wait_for(lock, ResendInterval, [this] { return stopping_; }) ||
                     Clock::now() >= tick + SendInterval)
                break;
        }
        if (wake_.wait_until(lock, tick + SendInterval, [this] { return stopping_; }))
            return;
    }
}

} // namespace tovrik::test
