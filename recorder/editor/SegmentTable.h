// The segment table: undo levels of segments pointing into the capture file
// and Edit.raw, and the rule that maps a document Block to its source. Used by
// the editor document and the save runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tovrik {

// Undo levels 0..MaxEditLevel, and segment rows 1..MaxSegments in each level.
inline constexpr int MaxEditLevel = 50;
inline constexpr int MaxSegments = 100;

// A run of consecutive document Blocks taken from consecutive Blocks of one
// source file: the capture file, or the editor's Edit.raw.
struct Segment {
    std::uint32_t SegStart = 0;  // first document Block covered
    std::uint32_t SegLength = 0; // Blocks covered; 0 covers nothing
    std::uint32_t SegSource = 0; // source-file Block of the first covered Block
    bool SegInCapture = false;   // true: the capture file; false: Edit.raw
    bool operator==(const Segment&) const = default;
};

// One undo level: the document as segments in document order, rows
// 1..SegCount (row 0 is never used), with its length and the selection that
// Undo and Redo restore on arriving here.
struct Level {
    std::array<Segment, MaxSegments + 1> Rows{};
    std::int16_t SegCount = 0; // 0 or less: no segments
    std::uint32_t LevelLength = 0;
    std::uint32_t LevelSelStart = 0;
    std::uint32_t LevelSelEnd = 0;
};

// Where the audio of one document Block lies.
struct BlockSource {
    std::uint32_t Block = 0; // 1-based Block number in the source file
    bool InCapture = false;
    bool operator==(const BlockSource&) const = default;
};

// Document Blocks First..Last read from consecutive Blocks of one source
// file, from Source on: Locate(b) is At(b) for each.
struct LocatedRun {
    std::uint32_t First = 0;
    std::uint32_t Last = 0;
    BlockSource Source;

    // The source of document Block `block`, First <= block <= Last.
    BlockSource At(std::uint32_t block) const {
        return BlockSource{Source.Block + (block - First), Source.InCapture};
    }
    bool operator==(const LocatedRun&) const = default;
};

// The editor's document: undo levels of segment lists over the capture file
// and Edit.raw. Editing builds a new level next to the old ones; Undo and
// Redo only move between levels, so no level's audio is ever overwritten.
class SegmentTable {
public:
    // Level 0 over a capture of lengthBlocks Blocks, current and top. After a
    // loop has wrapped (loop mode and blocksShown < lengthBlocks) the
    // document starts with the oldest audio: capture Blocks blocksShown + 1
    // to the end, then 1 to blocksShown.
    void BuildLevelZero(std::uint32_t lengthBlocks, bool loopMode, std::uint32_t blocksShown);

    // The source of document Block `block` at the current level; empty when
    // no segment holds it. Segments are scanned from the first.
    std::optional<BlockSource> Locate(std::uint32_t block) const;
    // The run from `block` on that Locate reads from the segment holding
    // `block`: up to that segment's end, or to just before an earlier row's
    // segment that starts further on. Empty when no segment holds `block`.
    // Rising Blocks are located one run at a time this way.
    std::optional<LocatedRun> RunFrom(std::uint32_t block) const;

    const Level& Current() const { return Segments[EditLevel]; }
    Level& Current() { return Segments[EditLevel]; }

    // New levels built from the current one, not yet part of the table. Each
    // is empty when it would need more than MaxSegments rows. A built level
    // carries its length; its selection fields are left 0.
    //
    // The document without Blocks first..last (first < last).
    std::optional<Level> Deleted(std::uint32_t first, std::uint32_t last) const;
    // `count` Blocks of Edit.raw from Block editSource on, inserted after
    // document Block `after`. When no segment holds `after` (an empty
    // document, or a point past the end) they are inserted at the end.
    std::optional<Level> Inserted(std::uint32_t after, std::uint32_t count,
                                  std::uint32_t editSource) const;
    // Blocks first..last (first < last) served from Edit.raw, where document
    // Block x was appended as Block editBlocksBefore + (x - first) + 1. Blocks
    // past the end of the document are not mapped.
    std::optional<Level> Processed(std::uint32_t first, std::uint32_t last,
                                   std::uint32_t editBlocksBefore) const;
    // The document Block after which Inserted(after, ...) places new Blocks.
    std::uint32_t InsertionPoint(std::uint32_t after) const;

    // Makes `level` the next level, current and top; the levels Redo could
    // have reached are dropped. When the current level is MaxEditLevel the
    // oldest level is dropped first, so editing can always go on.
    void Push(const Level& level);
    // Move to the previous or next level; false when there is none.
    bool Undo();
    bool Redo();

    std::array<Level, MaxEditLevel + 1> Segments{};
    std::uint16_t EditLevel = 0;
    std::uint16_t TopLevel = 0;
    // Goes up with every change of the document: a new level 0, Push, and
    // each Undo and Redo that moved.
    std::uint64_t Changes = 0;
};

} // namespace tovrik
