// One save as runs of source files, and what both writers share to carry it
// out: the progress and Cancel they report through, the walk over the runs,
// reading a run, and the output file that a failed, cancelled or killed save
// leaves no trace of. Used by the writers, the save flow and the editor's
// document runs.
#pragma once

#include "recorder/core/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// What a saved file is tagged with; an empty field is left out.
struct SaveTags {
    std::string Title;
    std::string Encoder;       // the program's name and version
    std::string RecordingDate; // YYYY-MM-DD
};

// One save: document Blocks SaveFrom..SaveTo (inclusive), given as runs in
// document order, written to OutputPath. Blocks no run covers (past the
// document's end) are left out of the file.
struct SaveJob {
    std::uint32_t SaveFrom = 1;
    std::uint32_t SaveTo = 0;
    std::vector<SourceRun> Runs;
    std::string OutputPath;
    SaveTags Tags{};
};

// What a writer has to tell the user once it has finished; empty for nothing.
using SaveMessage = std::optional<std::string>;

// Where a writer reports how far its save has got and learns that the user
// cancelled it: the save flow's progress window, or a test.
class SaveProgress {
public:
    virtual ~SaveProgress() = default;
    // The save is `percent` (0..100) done. Pending window messages may run
    // here, the progress window's Cancel among them.
    virtual void Report(float percent) = 0;
    // True once the user has cancelled the save.
    virtual bool Cancelled() const = 0;
};

// Bytes of one run handed to a writer: from byte RunOffset of the run on.
struct RunBytes {
    const SourceRun* Run = nullptr;
    std::int64_t RunOffset = 0;
    std::size_t Bytes = 0;
    std::int64_t BytesBefore = 0; // bytes of the job's runs before these

    // The document Block these bytes start in.
    std::uint32_t FirstBlock() const;
};

// How a writer walks the runs of a save. Each run is cut into steps of
// StepBytes (the last one of a run may be short), and the steps into pieces
// of StepsPerPiece steps; neither reaches across two runs.
struct SaveWalk {
    std::size_t StepBytes = 0;
    std::size_t StepsPerPiece = 1;
    // The progress reported before a step.
    std::function<float(const RunBytes& step)> PercentBefore;
    // Whether progress is reported before this step; empty for every step.
    std::function<bool()> ReportDue;
    // Takes a step right after its report, before Cancel is looked at: the
    // step in hand is finished even when Cancel came with its report.
    std::function<void(const RunBytes& step)> TakeStep;
    // Takes a piece once all its steps went by without Cancel: nothing of a
    // piece is taken after Cancel.
    std::function<void(const RunBytes& piece)> TakePiece;
};

// Walks the job's runs in document order as `walk` says, reporting to
// `progress`. False when the save was cancelled; nothing more is taken then.
// Throws FileError naming the file when a run's file is not open.
bool WalkSaveRuns(const SaveJob& job, const SaveWalk& walk, SaveProgress& progress);

// Hands the job's Blocks one by one, in document order, to `takeBlock`,
// read ChunkBlocks at a time, for the writers that encode Block by Block.
// Progress is reported before a Block whenever `reportDue` says so (paced
// by a clock); false when the save was cancelled, before the next Block.
bool WalkSaveBlocks(const SaveJob& job, SaveProgress& progress,
                    const std::function<bool()>& reportDue,
                    const std::function<void(const std::uint8_t* block)>& takeBlock);

// Reads `bytes` bytes of a run from byte `runOffset` of the run on, whole.
// Throws FileError naming the file and the Block where it ends early.
void ReadRunBytes(const SourceRun& run, std::int64_t runOffset, std::size_t bytes, void* into);

// How the writing of an output file ended: completed, failed with a message
// for the user, or cancelled.
struct WriteResult {
    bool Cancelled = false;
    SaveMessage Message;
};

// Has `write` fill a temporary beside the output file and puts it at the
// output's name only when the writing completed, so that a cancelled or
// failed save, a full disk or a kill leaves whatever was at the name as it
// was. A file that cannot be created, written or put in place (its folder
// went away), and an error `write` throws, give their text; a completed
// save and a cancelled one give none.
SaveMessage WriteOutputFile(const std::string& path,
                            const std::function<WriteResult(Stream& file)>& write);

// Refuses an output that is the same file (device and inode: links and other
// spellings of the path count) as a source of the save or one of the given
// work files: creating it would empty what the save is about to read. The
// message for the user; empty when the output is none of them.
std::string SameFileRefusal(const SaveJob& job, const std::vector<std::string>& workFiles);

} // namespace tovrik
