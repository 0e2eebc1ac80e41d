// The walk over a save's runs, reading a run, writing the output file and
// the refusal of an output that is a source of the save.
#include "recorder/export/SaveJob.h"

#include "recorder/core/AtomicOutputFile.h"
#include "recorder/core/global.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tovrik {

// RunOffset counts bytes from the run's start, so the whole Blocks before it are added to the
// run's first document Block. For example, FirstBlock 100 and RunOffset 3·BlockBytes+5 give 103.
std::uint32_t RunBytes::FirstBlock() const {
    return Run->FirstBlock + static_cast<std::uint32_t>(RunOffset / BlockBytes);
}

// Works in three nested loops: runs, then pieces of StepsPerPiece steps, then steps of StepBytes,
// with each piece and step cut short at its run's end. bytesBefore carries the bytes of the
// earlier runs, so every RunBytes knows its place in the whole job.
bool WalkSaveRuns(const SaveJob& job, const SaveWalk& walk, SaveProgress& progress) {
    const auto stepBytes = static_cast<std::int64_t>(walk.StepBytes);
    const std::int64_t pieceBytes = stepBytes * static_cast<std::int64_t>(walk.StepsPerPiece);
    std::int64_t bytesBefore = 0;
    for (const SourceRun& run : job.Runs) {
        if (run.Source == nullptr)
            throw FileError("Cannot read \"" + run.SourceName + "\": the file is not open");
        // Widened to 64 bits before the multiplication, so a long run's byte count cannot overflow
        // 32 bits.
        const std::int64_t runBytes = std::int64_t{run.Blocks} * BlockBytes;
        for (std::int64_t piece = 0; piece < runBytes;) {
            const std::int64_t pieceEnd = std::min(piece + pieceBytes, runBytes);
            for (std::int64_t at = piece; at < pieceEnd; at += stepBytes) {
                const RunBytes step{&run, at,
                                    static_cast<std::size_t>(std::min(stepBytes, pieceEnd - at)),
                                    bytesBefore + at};
                // Cancel is checked only after the step is taken. A Cancel that arrives during the
                // report still lets that step finish, but the piece it belongs to is never handed
                // over.
                if (!walk.ReportDue || walk.ReportDue())
                    progress.Report(walk.PercentBefore(step));
                if (walk.TakeStep)
                    walk.TakeStep(step);
                if (progress.Cancelled())
                    return false;
            }
            if (walk.TakePiece)
                walk.TakePiece(
                    {&run, piece, static_cast<std::size_t>(pieceEnd - piece), bytesBefore + piece});
            // For example, StepBytes 4, StepsPerPiece 3 and a 20-byte run give the pieces [0,12)
            // and [12,20); the second piece has steps at 12 and 16.
            piece = pieceEnd;
        }
        bytesBefore += runBytes;
    }
    return true;
}

bool WalkSaveBlocks(const SaveJob& job, SaveProgress& progress,
                    const std::function<bool()>& reportDue,
                    const std::function<void(const std::uint8_t* block)>& takeBlock) {
    // Blocks read at a time (280 KB): progress and Cancel are looked at
    // between Blocks.
    constexpr std::size_t chunkBlocks = 16;
    std::vector<std::uint8_t> input(chunkBlocks * BlockBytes);
    const SaveWalk walk{
        BlockBytes,
        chunkBlocks,
        [&](const RunBytes& step) {
            // SaveFrom equal to SaveTo is a single Block, since the range is inclusive. Returning
            // 100 avoids dividing by zero.
            if (job.SaveFrom == job.SaveTo)
                return 100.0f;
            // The share of the From..To span that lies before the step's Block. For example, From
            // 1, To 101 and a step in Block 51 give 50.
            const double done = static_cast<double>(step.FirstBlock()) - job.SaveFrom;
            return static_cast<float>(done * 100.0 /
                                      (static_cast<double>(job.SaveTo) - job.SaveFrom));
        },
        reportDue,
        {},
        [&](const RunBytes& piece) {
            // Reads once per piece into the reused 16-Block buffer, then hands it on Block by
            // Block. The last piece of a run may hold fewer Blocks, and the loop over piece.Bytes
            // follows that.
            ReadRunBytes(*piece.Run, piece.RunOffset, piece.Bytes, input.data());
            for (std::size_t at = 0; at < piece.Bytes; at += BlockBytes)
                takeBlock(input.data() + at);
        },
    };
    return WalkSaveRuns(job, walk, progress);
}

void ReadRunBytes(const SourceRun& run, std::int64_t runOffset, std::size_t bytes, void* into) {
    const std::int64_t start = run.Offset + runOffset;
    run.Source->seek(start);
    const std::size_t got = run.Source->read(into, bytes);
    if (got < bytes) {
        // Names the Block, counted from 1, in which the data ran out. For example, a read that
        // stops 2.5 Blocks into the file gives Block 3 by integer division.
        const std::int64_t shortBlock = (start + static_cast<std::int64_t>(got)) / BlockBytes + 1;
        throw FileError("Read error in \"" + run.SourceName + "\": the file ends inside Block " +
                        std::to_string(shortBlock));
    }
}

SaveMessage WriteOutputFile(const std::string& path,
                            const std::function<WriteResult(Stream& file)>& write) {
    try {
        // Commit runs only after a complete write. A cancel or a message returns before it, so the
        // file at the name is not replaced.
        AtomicOutputFile file(path);
        const WriteResult result = write(file.Output());
        if (result.Cancelled || result.Message)
            return result.Message;
        file.Commit();
        return std::nullopt;
    } catch (const std::runtime_error& error) { // FileError, or a writer's own fault
        return error.what();
    }
}

std::string SameFileRefusal(const SaveJob& job, const std::vector<std::string>& workFiles) {
    // A path that has no identity, such as a file that does not exist yet, cannot be a source or a
    // work file, so nothing is refused.
    const std::optional<FileIdentity> output = IdentityOfPath(job.OutputPath);
    if (!output)
        return {};
    const std::string refusal = "Cannot save to \"" + job.OutputPath + "\": ";
    // Runs whose Source is null are skipped here; the walk throws for them later.
    for (const SourceRun& run : job.Runs)
        if (run.Source && run.Source->identity() == output)
            return refusal + "it is \"" + run.SourceName + "\", which holds the audio being saved.";
    for (const std::string& workFile : workFiles)
        if (IdentityOfPath(workFile) == output)
            return refusal + "it is the work file \"" + workFile + "\".";
    return {};
}

} // namespace tovrik
