// System facts chosen by a test.
#pragma once

#include "recorder/platform/System.h"

#include <cstdint>
#include <string>

namespace tovrik::test {

// System facts chosen by the test; change the members at any time.
class FakeSystem : public System {
public:
    std::string programPathValue = "/opt/tovrik/TovrikRecorder";
    std::string appDataFolderValue = "/home/user/.local/share";
    std::string configFolderValue = "/home/user/.config";
    std::int64_t freeBytesValue = std::int64_t{100} * 1024 * 1024 * 1024;
    int osMajorVersionValue = 6;
    // The folder whose free space was asked last.
    std::string freeBytesFolder;

    std::string programPath() override { return programPathValue; }
    std::string appDataFolder() override { return appDataFolderValue; }
    std::string configFolder() override { return configFolderValue; }
    std::int64_t freeBytes(const std::string& folder) override {
        freeBytesFolder = folder;
        return freeBytesValue;
    }
    int osMajorVersion() override { return osMajorVersionValue; }
};

} // namespace tovrik::test
