// Keeping a capture file that a run left behind (a crash, a kill, a power cut
// or the end of the session) under a name of its own in the work folder. Used by
// TFormMain at start-up and when the session ends.
#pragma once

#include "recorder/core/global.h"

#include <ctime>
#include <string>

namespace tovrik {

// The name a kept capture file gets, from the time it was last written, in
// local time: "Tovrik-2026-12-15-0812.raw"; attempt 2, 3, ... add "-2", "-3"
// for a second or third file of the same minute.
std::string RecoveredFileTitle(std::time_t modified, int attempt);

// What became of the capture file found in the work folder.
struct KeptCapture {
    // The new path of the capture file; empty when none was kept.
    std::string Path;
    // Why a capture file holding whole Blocks could not be kept; it was then
    // left where it was.
    std::string Error;
};

// Renames the work folder's capture file ("Tovrik.raw") to a free name of
// RecoveredFileTitle when it is a regular file of at least one whole Block,
// never replacing another file. A capture file without a whole Block is left
// alone (it holds nothing to keep).
KeptCapture KeepCaptureFile(const SharedState& state);

// The work files at start-up: a leftover capture file with whole Blocks is
// kept as KeepCaptureFile does; Edit.raw, Clp.raw and a capture file without
// a whole Block are deleted (the editor's files hold no audio that the
// capture file lacks). "test", "Tovrik.spv" and kept files stay.
KeptCapture TidyWorkFolderAtStart(const SharedState& state);

} // namespace tovrik
