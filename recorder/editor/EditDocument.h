// The editor's document: segment table levels over the capture file and
// Edit.raw, the clipboard file and Edit.raw's peak tables. Used by the editor
// window, its drawing, its effects and playback.
#pragma once

#include "recorder/core/FileStream.h"
#include "recorder/core/Samples.h"
#include "recorder/core/global.h"
#include "recorder/editor/DocumentRuns.h"
#include "recorder/editor/SegmentTable.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tovrik {

// The document the editor works on: the segment table over the capture file
// (AudioStream of the shared state, never written here) and Edit.raw, the
// clipboard file Clp.raw, and the per-Block extremes of Edit.raw.
class EditDocument {
public:
    explicit EditDocument(SharedState& state) : state_(state) {}
    EditDocument(const EditDocument&) = delete;
    EditDocument& operator=(const EditDocument&) = delete;

    // Creates Edit.raw and Clp.raw empty (EditFileName, ClipFileName of the
    // shared state) and empties EditPeakTables and the clipboard. Throws FileError when either
    // cannot be created; then neither stream is kept.
    void CreateWorkFiles();
    // Both work files are open: the commands that write them may run.
    bool HasWorkFiles() const { return EditStream && ClipStream; }
    // Frees both streams and deletes Edit.raw and Clp.raw if they exist.
    void CloseWorkFiles();

    // Reads document Block `block` of the current level into `buffer`
    // (BlockBytes bytes). False when no segment holds the Block: nothing is
    // read. Throws FileError when the source cannot be read whole.
    bool ReadBlock(std::uint32_t block, std::uint8_t* buffer);
    // Document Blocks from..to of the current level as runs of the capture
    // file and Edit.raw, for a writer to stream.
    std::vector<SourceRun> RunsOf(std::uint32_t from, std::uint32_t to) const;
    // Extremes of document Block `block` from the peak tables of its source;
    // empty when no segment holds it.
    std::optional<BlockExtremes> Extremes(std::uint32_t block) const;
    // The peak tables of a source file, indexed by its Block numbers.
    const PeakTables& PeaksOf(bool inCapture) const {
        return inCapture ? state_.BlockPeakTables : EditPeakTables;
    }

    // Makes room in EditPeakTables before `appended` Blocks are appended to
    // Edit.raw: every table gets (Blocks in Edit.raw) + appended + 2
    // entries, existing entries kept.
    void GrowEditPeakTables(std::uint32_t appended);
    // Blocks in Edit.raw; 0 when it is not open.
    std::uint32_t EditBlocks() const;
    // Writes one Block as Block `editBlock` of Edit.raw (at its own offset,
    // whatever a failed earlier write left past the last whole Block) and
    // stores its extremes in EditPeakTables. Throws FileError.
    void WriteEditBlock(std::uint32_t editBlock, const std::uint8_t* bytes,
                        const BlockExtremes& extremes);
    // The same for `count` consecutive Blocks from `firstEditBlock`, in one
    // write, with one extremes record per Block.
    void WriteEditBlocks(std::uint32_t firstEditBlock, const std::uint8_t* bytes,
                         std::uint32_t count, const BlockExtremes* extremes);

    SegmentTable Segments;
    std::unique_ptr<Stream> EditStream;
    std::unique_ptr<Stream> ClipStream;
    PeakTables EditPeakTables;
    // Blocks of the clipboard, from the start of Clp.raw; 0 while Clp.raw is
    // new and empty.
    std::uint32_t ClipBlocks = 0;

private:
    SharedState& state_;
};

} // namespace tovrik
