// Opening the help file beside the program. Used by the recorder window and the
// editor.
#pragma once

#include "recorder/platform/Dialogs.h"
#include "recorder/platform/System.h"

namespace tovrik {

// Opens the help file beside the program (its path with ".chm" appended), or
// says that it was not found.
void OpenHelpFile(Dialogs& dialogs, System& system);

} // namespace tovrik
