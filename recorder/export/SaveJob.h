// One save as runs of source files: what the save flow hands to the writers.
// Used by the writers, the save flow and the editor's document runs.
#pragma once

#include "recorder/core/FileStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {

// Consecutive document Blocks stored one after another in one source file.
struct SourceRun {
    Stream* Source = nullptr;     // the capture file or Edit.raw; null when it is not open
    std::string SourceName;       // the source file's name, for error messages
    std::uint32_t FirstBlock = 0; // document Block of the run's first Block
    std::uint32_t Blocks = 0;     // Blocks in the run
    std::int64_t Offset = 0;      // byte offset of the run's first Block in the source
    bool operator==(const SourceRun&) const = default;
};

// One save: document Blocks SaveFrom..SaveTo (inclusive), given as runs in
// document order, written to OutputPath. Blocks no run covers (past the
// document's end) are left out of the file.
struct SaveJob {
    std::uint32_t SaveFrom = 1;
    std::uint32_t SaveTo = 0;
    std::vector<SourceRun> Runs;
    std::string OutputPath;
};

// What a writer has to tell the user once it has finished; empty for nothing.
using SaveMessage = std::optional<std::string>;

// Refuses an output that is the same file (device and inode: links and other
// spellings of the path count) as a source of the save or one of the given
// work files: creating it would empty what the save is about to read. The
// message for the user; empty when the output is none of them.
std::string SameFileRefusal(const SaveJob& job, const std::vector<std::string>& workFiles);

// Removes the output of a failed or cancelled save. Only a file of our own
// is removed: an output such as /dev/null stays.
void RemovePartialOutput(const std::string& path);

} // namespace tovrik
