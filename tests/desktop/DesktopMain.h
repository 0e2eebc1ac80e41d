// The X desktop the desktop tests run on.
#pragma once

#include "tests/desktop/XDesktop.h"

namespace tovrik::test {

// The desktop started by the tests' main for the whole run.
XDesktop& Desktop();

} // namespace tovrik::test
