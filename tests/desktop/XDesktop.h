// A private X desktop for tests: Xvfb on a free display with Openbox on it,
// and what the X server says about the windows it manages.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace tovrik::test {

// Starts Xvfb on a display it picks itself (so parallel runs never collide)
// and Openbox on it; waits until the window manager runs. Stops both when
// destroyed. Throws std::runtime_error when either cannot start in time.
class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

    // The managed client windows, bottom first (_NET_CLIENT_LIST_STACKING).
    std::vector<std::uint32_t> stackingOrder() const;
    // Mapped with all its ancestors, so it can be seen.
    bool viewable(std::uint32_t window) const;
    // The window that has the keyboard focus (_NET_ACTIVE_WINDOW).
    std::uint32_t activeWindow() const;

    // A rectangle on the screen, in pixels.
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // Where a client window's frame lies on the screen: its area as the
    // server has it, widened by the frame extents the window manager set
    // (_NET_FRAME_EXTENTS). Empty while it has set none.
    std::optional<Rect> frameOnScreen(std::uint32_t window) const;

    // Presses keys as a user would, through the X server to the window that
    // has the focus or to the window manager's bindings ("alt+F4", as
    // xdotool names them). False when they could not be sent.
    bool pressKeys(const std::string& keys) const;

    // A window's pixels as 0xRRGGBB, row by row.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
    };
    // What the window shows; empty when it cannot be read.
    Image windowImage(std::uint32_t window) const;

private:
    std::vector<std::uint32_t> windowsProperty(const char* name) const;
    bool windowManagerRuns() const;
    void stop();

    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
};

} // namespace tovrik::test
