#include "recorder/core/HelpFile.h"

#include <filesystem>
#include <string>

namespace tovrik {

void OpenHelpFile(Dialogs& dialogs, System& system) {
    const std::string helpFile = system.programPath() + ".chm";
    if (!std::filesystem::exists(helpFile)) {
        dialogs.message("The help file " + helpFile + " was not found.");
        return;
    }
    dialogs.openDocument(helpFile);
}

} // namespace tovrik
