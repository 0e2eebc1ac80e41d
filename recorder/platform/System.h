// The system-facts interface. Implemented by QtSystem and the tests'
// FakeSystem; used by start-up, the windows and the free-space watch.
#pragma once

#include <cstdint>
#include <string>

namespace tovrik {

// Facts about the system the recorder runs on.
class System {
public:
    virtual ~System() = default;

    // Full path of the running program file.
    virtual std::string programPath() = 0;
    // The user's application-data folder; empty when unknown.
    virtual std::string appDataFolder() = 0;
    // The user's configuration folder; empty when unknown.
    virtual std::string configFolder() = 0;
    // Free bytes on the filesystem that holds folder; 0 when it cannot be read.
    virtual std::int64_t freeBytes(const std::string& folder) = 0;
    // The operating system's major version, 0 when it cannot be read.
    virtual int osMajorVersion() = 0;
};

} // namespace tovrik
