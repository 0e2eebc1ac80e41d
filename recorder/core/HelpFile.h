// Opening the program's HTML manual. Used by the recorder window and the editor.
#pragma once

#include "recorder/platform/Dialogs.h"
#include "recorder/platform/System.h"

#include <string>
#include <vector>

namespace tovrik {

// Where the HTML manual is looked for, in order: beside the program (its path
// with ".html" appended: the build folder, a copied program), then in the
// installed data folder under the program's file name with ".html".
std::vector<std::string> HelpFilePaths(const std::string& programPath);

// Opens the first manual found in the desktop's browser, or says that it was
// not found and where it was looked for.
void OpenHelpFile(Dialogs& dialogs, System& system);

} // namespace tovrik
