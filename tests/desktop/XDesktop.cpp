// A private X desktop for tests: Xvfb on a free display with Openbox on it.
#include "tests/desktop/XDesktop.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tovrik::test {

namespace {

using Clock = std::chrono::steady_clock;
// Bounds both the wait for Xvfb's display number and the wait for Openbox.
constexpr auto StartTimeout = std::chrono::seconds(20);

// Runs a program with the given environment additions; the child dies with
// the test process, so a crashed test leaves no server behind.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& display,
            int keepFd = -1) {
    // fork returns 0 in the child, which carries on below; the parent gets the child's pid, or -1
    // when fork failed.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    // Descriptors 3 to 255 inherited from the test process are closed, except keepFd; for Xvfb,
    // keepFd is the pipe's write end that it reports its display on.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            close(fd);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed; _exit skips atexit handlers and the stdio buffers the child
    // copied.
    _exit(127);
}

// Setting pid to -1 lets stop run more than once. The guard keeps a failed fork's -1 away from
// kill, where -1 would signal every process it may signal.
void Terminate(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    const auto deadline = Clock::now() + StartTimeout;
    // Xvfb writes the number and a newline, say "7\n", which gives "7". poll waits 100 ms at most
    // so the deadline is seen, and EOF, as when Xvfb exits, ends the loop with an empty string.
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return number;
        number += c;
    }
    return {};
}

} // namespace

XDesktop::XDesktop() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("no pipe for Xvfb");
    // -displayfd has Xvfb pick a free display and write its number to the pipe; -noreset stops the
    // server resetting when its last client leaves.
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                    {}, pipeFds[1]);
    // Closing the parent's copy of the write end leaves Xvfb as the only writer, so its exit reads
    // as EOF rather than as a wait until the deadline.
    close(pipeFds[1]);
    const std::string number = ReadDisplayNumber(pipeFds[0]);
    close(pipeFds[0]);
    if (number.empty()) {
        // A throwing constructor runs no destructor, so stop ends whatever has started so far.
        stop();
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;

    int screenNumber = 0;
    connection_ = xcb_connect(display_.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        stop();
        throw std::runtime_error("cannot connect to " + display_);
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // xcb_connect takes screenNumber from the display name; ":N" names no screen, so it is 0 and
    // the first root is used.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screen);
    root_ = screen.data->root;

    windowManager_ = Spawn({"openbox", "--sm-disable"}, display_);
    const auto deadline = Clock::now() + StartTimeout;
    // Openbox runs once it has set _NET_SUPPORTING_WM_CHECK on the root window, which is checked
    // every 20 ms.
    while (!windowManagerRuns()) {
        if (Clock::now() > deadline) {
            stop();
            throw std::runtime_error("Openbox did not start on " + display_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

XDesktop::~XDesktop() {
    stop();
}

void XDesktop::stop() {
    // The connection is closed before the processes are signalled, and Openbox ends before the
    // server it runs on.
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
    Terminate(windowManager_);
    Terminate(server_);
}

std::vector<std::uint32_t> XDesktop::windowsProperty(const char* name) const {
    // The atom is created if the server lacks it (only_if_exists 0). The root's property is then
    // read as WINDOW values, up to 4096 32-bit units.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    if (!atom)
        return {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, root_, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so 8 bytes are two windows.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return {values, values + count};
}

bool XDesktop::windowManagerRuns() const {
    return !windowsProperty("_NET_SUPPORTING_WM_CHECK").empty();
}

std::vector<std::uint32_t> XDesktop::stackingOrder() const {
    return windowsProperty("_NET_CLIENT_LIST_STACKING");
}

std::uint32_t XDesktop::activeWindow() const {
    const std::vector<std::uint32_t> active = windowsProperty("_NET_ACTIVE_WINDOW");
    // 0 when no active window is named.
    return active.empty() ? 0 : active.front();
}

std::optional<XDesktop::Rect> XDesktop::frameOnScreen(std::uint32_t window) const {
    const char* name = "_NET_FRAME_EXTENTS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    if (!atom)
        return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> extents(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
        &std::free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
        &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr),
        &std::free);
    // _NET_FRAME_EXTENTS must be four 32-bit values, 16 bytes in all; a window not yet framed has
    // none.
    if (!extents || extents->format != 32 || xcb_get_property_value_length(extents.get()) != 16 ||
        !geometry || !origin)
        return std::nullopt;
    // Left, right, top and bottom.
    const auto* frame = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    const int left = static_cast<int>(frame[0]);
    const int right = static_cast<int>(frame[1]);
    const int top = static_cast<int>(frame[2]);
    const int bottom = static_cast<int>(frame[3]);
    // Takes the client origin on the root, moves it out by the left and top extents, and grows the
    // size by all four. A client at 100,80 of 400x300 with extents left 1, right 1, top 20, bottom
    // 1 gives 99,60 of 402x321.
    return Rect{origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                geometry->height + top + bottom};
}

bool XDesktop::viewable(std::uint32_t window) const {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                        nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XDesktop::pressKeys(const std::string& keys) const {
    pid_t sender = Spawn({"xdotool", "key", "--clearmodifiers", keys}, display_);
    int status = 0;
    // Waits for xdotool to end, and --clearmodifiers lifts held modifiers for the press. Only exit
    // status 0 counts, so a missing xdotool (127 from Spawn) gives false.
    if (sender <= 0 || waitpid(sender, &status, 0) != sender)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

XDesktop::Image XDesktop::windowImage(std::uint32_t window) const {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
        &std::free);
    if (!geometry)
        return {};
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr),
        &std::free);
    // The screen is 24 bits deep: 32 bits per pixel, blue first.
    const std::size_t count = std::size_t{geometry->width} * geometry->height;
    // All planes are read. Any depth but 24, or a size other than four bytes per pixel, gives an
    // empty Image.
    if (!reply || reply->depth != 24 ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) != count * 4)
        return {};
    Image image{geometry->width, geometry->height, std::vector<std::uint32_t>(count)};
    std::memcpy(image.pixels.data(), xcb_get_image_data(reply.get()), count * 4);
    for (std::uint32_t& pixel : image.pixels)
        pixel &= 0xFFFFFF;
    return image;
}

} // namespace tovrik::test
