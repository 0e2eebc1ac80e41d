// Keeping a capture file that a run left behind (a crash, a kill, a power cut
// or the end of the session) under a name of its own in the work folder. Used by
// TFormMain at start-up and when the session ends.
#pragma once

#include "recorder/core/CaptureOrder.h"
#include "recorder/core/global.h"

#include <ctime>
#include <string>
#include <vector>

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
    // The kept file is a copy in capture order (a loop recording that had
    // wrapped), not the capture file renamed.
    bool Reordered = false;
};

// Copies the Blocks of `spans` of `source`, in that order, into a new file of
// `folder` under a free name of RecoveredFileTitle(modified, ...), never
// replacing another file, and hands it to the disk; returns its path.
// Throws FileError, and then leaves no file behind.
std::string CopyToKeptFile(Stream& source, const std::vector<CaptureSpan>& spans,
                           const std::string& folder, std::time_t modified);

// Keeps the recording that the open capture stream `capture` holds after its
// file lost its name in the work folder (deleted, moved or replaced while
// recording), under a free name of RecoveredFileTitle(modified, ...) in
// `folder`: the same file linked there when it still has a name elsewhere and
// `spans` is the file as it lies, else its Blocks copied in the order of
// `spans` (Reordered).
KeptCapture KeepHeldCapture(Stream& capture, const std::vector<CaptureSpan>& spans,
                            const std::string& folder, std::time_t modified);

// Keeps the work folder's capture file ("Tovrik.raw") under a free name of
// RecoveredFileTitle when it is a regular file of at least one whole Block,
// never replacing another file. A loop recording whose ring had wrapped (as
// "Tovrik.ring" beside it tells) is copied in capture order, oldest Block
// first, and the capture file then removed; any other is renamed. A capture
// file without a whole Block is left alone (it holds nothing to keep).
KeptCapture KeepCaptureFile(const SharedState& state);

// The work files at start-up: a leftover capture file with whole Blocks is
// kept as KeepCaptureFile does; Edit.raw, Clp.raw, the ring record and a
// capture file without a whole Block are deleted (the editor's files hold no
// audio that the capture file lacks). "test", "Tovrik.spv" and kept files
// stay; a capture file that could not be kept stays with its ring record.
KeptCapture TidyWorkFolderAtStart(const SharedState& state);

} // namespace tovrik
