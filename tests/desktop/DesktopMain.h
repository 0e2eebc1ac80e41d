// The X desktop the desktop tests run on, and how they wait on it.
#pragma once

#include "tests/desktop/XDesktop.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace tovrik::test {

// The desktop started by the tests' main for the whole run.
XDesktop& Desktop();

// Lets the program and the window manager work until `condition` holds;
// false after 10 seconds.
bool PollUntil(const std::function<bool()>& condition);

// The X window of a shown widget.
std::uint32_t XId(const QWidget& window);

// The window manager manages `window` and it is mapped where it can be seen.
bool ManagedAndViewable(const QWidget& window);

} // namespace tovrik::test
