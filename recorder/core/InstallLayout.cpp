// The installed folders, relative to the program's folder as the build's
// install rules place them, so that any installation prefix works.
#include "recorder/core/InstallLayout.h"

#include <filesystem>

namespace tovrik {
namespace {

std::string Below(const std::string& programPath, const char* fromProgramFolder) {
    return (std::filesystem::path(programPath).parent_path() / fromProgramFolder)
        .lexically_normal()
        .string();
}

} // namespace

std::string InstalledLibraryFolder(const std::string& programPath) {
    return Below(programPath, TOVRIK_LIBRARY_FOLDER_FROM_PROGRAM);
}

std::string InstalledDataFolder(const std::string& programPath) {
    return Below(programPath, TOVRIK_DATA_FOLDER_FROM_PROGRAM);
}

} // namespace tovrik
