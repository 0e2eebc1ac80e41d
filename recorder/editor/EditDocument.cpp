/*
 * Keeps the editor's work files and maps document Blocks onto the files that hold them.
 * Segments.Locate turns a document Block into a source flag (capture file or Edit.raw) and a
 * 1-based Block number in that file. ReadBlock and Extremes use that pair to reach the stream and
 * its peak table. Writes go only to Edit.raw and store each Block's extremes in EditPeakTables at
 * the index equal to its Edit.raw Block number. CreateWorkFiles must run before any write;
 * CloseWorkFiles releases the streams before deleting the files.
 */
#include "recorder/editor/EditDocument.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace tovrik {
namespace {

// An empty name is skipped, and removal errors go into an ignored error_code, so a missing or
// undeletable file never throws here.
void RemoveFileIfPresent(const std::string& path) {
    if (path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Peak tables are indexed directly by a source file's Block number, so an entry exists only below
// the table's size.
bool HasEntry(const PeakTables& peaks, std::uint32_t block) {
    return block < peaks.size();
}

} // namespace

// The old streams are released first, so their files are closed before the names are removed and
// created again.
void EditDocument::CreateWorkFiles() {
    EditStream.reset();
    ClipStream.reset();
    EditPeakTables = PeakTables{};
    ClipBlocks = 0;
    // Both are created new, whatever lay under their names, and never
    // through a link; both are created before either is kept, so a failure
    // leaves no stream.
    RemoveFileIfPresent(state_.EditFileName);
    RemoveFileIfPresent(state_.ClipFileName);
    auto edit = std::make_unique<FileStream>(state_.EditFileName, FileStream::Mode::CreateNew,
                                             FileStream::Links::Refuse);
    auto clip = std::make_unique<FileStream>(state_.ClipFileName, FileStream::Mode::CreateNew,
                                             FileStream::Links::Refuse);
    // Both members were reset at the top, so a constructor that throws leaves both null and
    // HasWorkFiles false.
    EditStream = std::move(edit);
    ClipStream = std::move(clip);
}

// The streams are released before their files are removed.
void EditDocument::CloseWorkFiles() {
    EditStream.reset();
    ClipStream.reset();
    RemoveFileIfPresent(state_.EditFileName);
    RemoveFileIfPresent(state_.ClipFileName);
}

bool EditDocument::ReadBlock(std::uint32_t block, std::uint8_t* buffer) {
    const std::optional<BlockSource> source = Segments.Locate(block);
    if (!source)
        return false;
    // The capture stream belongs to the shared state, and Edit.raw to this document; the file name
    // is chosen the same way, for the error text.
    Stream* stream = source->InCapture ? state_.AudioStream.get() : EditStream.get();
    const std::string& fileName = source->InCapture ? state_.CaptureFileName : state_.EditFileName;
    if (!stream)
        throw FileError("Cannot read \"" + fileName + "\": the file is not open");
    // 64-bit: a 10-hour capture is 6.35 GB, past what a 32-bit offset reaches.
    const std::int64_t offset = (static_cast<std::int64_t>(source->Block) - 1) * BlockBytes;
    stream->seek(offset);
    if (stream->read(buffer, BlockBytes) != BlockBytes)
        throw FileError("Read error in \"" + fileName + "\": Block " +
                        std::to_string(source->Block) + " lies past the end of the file");
    return true;
}

std::vector<SourceRun> EditDocument::RunsOf(std::uint32_t from, std::uint32_t to) const {
    return RunsOfRange(
        Segments.Current(), from, to,
        {state_.AudioStream.get(), state_.CaptureFileName, EditStream.get(), state_.EditFileName});
}

std::optional<BlockExtremes> EditDocument::Extremes(std::uint32_t block) const {
    const std::optional<BlockSource> source = Segments.Locate(block);
    if (!source)
        return std::nullopt;
    // Empty also when the source's peak table has no entry for that Block, not only when no
    // segment holds it.
    const PeakTables& peaks = PeaksOf(source->InCapture);
    if (!HasEntry(peaks, source->Block))
        return std::nullopt;
    return peaks[source->Block];
}

void EditDocument::GrowEditPeakTables(std::uint32_t appended) {
    // With 10 Blocks in Edit.raw and 5 to append, the table gets 17 entries, indices 0..16, which
    // covers the new Blocks 11..15 at their own numbers.
    const std::size_t entries = std::size_t{EditBlocks()} + appended + 2;
    EditPeakTables.resize(entries);
}

void EditDocument::WriteEditBlock(std::uint32_t editBlock, const std::uint8_t* bytes,
                                  const BlockExtremes& extremes) {
    WriteEditBlocks(editBlock, bytes, 1, &extremes);
}

void EditDocument::WriteEditBlocks(std::uint32_t firstEditBlock, const std::uint8_t* bytes,
                                   std::uint32_t count, const BlockExtremes* extremes) {
    if (!EditStream)
        throw FileError("Cannot write \"" + state_.EditFileName + "\": the file is not open");
    // The offset comes from the Block number rather than the stream's current position, so a
    // partial earlier write is overwritten, not appended after.
    EditStream->seek((static_cast<std::int64_t>(firstEditBlock) - 1) * BlockBytes);
    EditStream->write(bytes, std::size_t{count} * BlockBytes);
    // Entry n holds Block n, so Blocks 11..15 (first 11, count 5) need size 16.
    const std::size_t needed = std::size_t{firstEditBlock} + count;
    if (EditPeakTables.size() < needed)
        EditPeakTables.resize(needed);
    std::copy(extremes, extremes + count, EditPeakTables.begin() + firstEditBlock);
}

std::uint32_t EditDocument::EditBlocks() const {
    // Derived from the stream's byte size each time, so it reflects what was actually written.
    return EditStream ? BlocksInBytes(EditStream->size()) : 0;
}

} // namespace tovrik
