// Opening the program's manual from the Help menus.
#include "recorder/core/HelpFile.h"

#include "recorder/core/InstallLayout.h"

#include <filesystem>

namespace tovrik {

namespace fs = std::filesystem;

// For /usr/bin/TovrikRecorder the paths are /usr/bin/TovrikRecorder.html and then
// TovrikRecorder.html in the installed data folder; OpenHelpFile opens the first of them that
// exists.
std::vector<std::string> HelpFilePaths(const std::string& programPath) {
    const std::string title = fs::path(programPath).filename().string() + ".html";
    return {programPath + ".html", (fs::path(InstalledDataFolder(programPath)) / title).string()};
}

void OpenHelpFile(Dialogs& dialogs, System& system) {
    const std::vector<std::string> paths = HelpFilePaths(system.programPath());
    for (const std::string& path : paths) {
        std::error_code error;
        // Any error from the error_code overload counts as no file, so the next path is tried and
        // nothing throws.
        if (fs::is_regular_file(path, error)) {
            dialogs.openDocument(path);
            return;
        }
    }
    std::string tried;
    for (const std::string& path : paths)
        tried += (tried.empty() ? "" : " or ") + fs::path(path).parent_path().string();
    dialogs.message("The help file " + fs::path(paths.front()).filename().string() +
                    " was not found in " + tried + ".");
}

} // namespace tovrik
