// The system-facts interface on Qt and the C library. Created by the program
// entry.
#pragma once

#include "recorder/platform/System.h"

#include <string_view>

namespace tovrik {

// The user's data folder by the XDG rules: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; empty when neither is known.
// Either variable may be null (unset).
std::string xdgDataHome(const char* xdgDataHomeVariable, const char* homeVariable);

// The user's configuration folder by the same rules: $XDG_CONFIG_HOME when it
// is an absolute path, else $HOME/.config; empty when neither is known.
std::string xdgConfigHome(const char* xdgConfigHomeVariable, const char* homeVariable);

// The leading number of a kernel release such as "6.1.0-18-amd64"; 0 without one.
int majorVersionOf(std::string_view release);

// System facts from Qt and the C library.
class QtSystem : public System {
public:
    std::string programPath() override;
    std::string appDataFolder() override;
    std::string configFolder() override;
    std::int64_t freeBytes(const std::string& folder) override;
    int osMajorVersion() override;
};

} // namespace tovrik
