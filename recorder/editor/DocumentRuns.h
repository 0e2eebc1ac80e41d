// A range of document Blocks as runs of the files they are stored in, for the
// writers. Used by the editor's and the recorder's save commands.
#pragma once

#include "recorder/core/FileStream.h"
#include "recorder/editor/SegmentTable.h"
#include "recorder/export/SaveJob.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovrik {

// The two files a document's segments point into.
struct RunSources {
    Stream* Capture = nullptr;
    std::string CaptureName;
    Stream* Edit = nullptr;
    std::string EditName;
};

// Document Blocks from..to of `level` as runs of their source files, in
// document order: one run for each segment the range overlaps. Blocks that
// no segment holds are in no run.
std::vector<SourceRun> RunsOfRange(const Level& level, std::uint32_t from, std::uint32_t to,
                                   const RunSources& sources);

} // namespace tovrik
