#include "recorder/capture/FoundRecording.h"

#include "recorder/core/Samples.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

constexpr std::size_t CacheRecordBytes = 2;
constexpr std::size_t CacheBytesPerBlock = 4 * CacheRecordBytes;

// Read only: the program never writes the found recording. A link named
// "test" is followed: it is the user's way to offer a recording kept
// elsewhere, and it is only read. A recording the program kept itself is
// never read through a link put in its place.
std::unique_ptr<Stream> OpenFoundRecording(const std::string& path,
                                           FileStream::Links links = FileStream::Links::Follow) {
    return std::make_unique<FileStream>(path, FileStream::Mode::Read, links);
}

// The cache holds four records per Block; it fits only a file of exactly as
// many Blocks, and a file of no Blocks gets a fresh (empty) one.
bool CacheFits(const std::string& cachePath, std::uint32_t blocks) {
    if (blocks == 0 || !std::filesystem::exists(cachePath))
        return false;
    const FileStream cache(cachePath, FileStream::Mode::Read, FileStream::Links::Refuse);
    const auto records = static_cast<std::uint64_t>(cache.size()) / CacheRecordBytes;
    return records / 4 == blocks;
}

void ReadCache(const std::string& cachePath, std::uint32_t blocks, PeakTables& tables) {
    FileStream cache(cachePath, FileStream::Mode::Read, FileStream::Links::Refuse);
    std::vector<std::uint8_t> bytes(std::size_t{blocks} * CacheBytesPerBlock);
    if (cache.read(bytes.data(), bytes.size()) != bytes.size())
        throw FileError("Read error in \"" + cachePath + "\": the file ended early");
    const std::uint8_t* record = bytes.data();
    for (std::uint32_t b = 1; b <= blocks; ++b, record += CacheBytesPerBlock) {
        tables[b] = {ReadSample(record), ReadSample(record + 2), ReadSample(record + 4),
                     ReadSample(record + 6)};
    }
}

void WriteCache(const std::string& cachePath, const PeakTables& tables, std::uint32_t blocks) {
    std::vector<std::uint8_t> bytes(std::size_t{blocks} * CacheBytesPerBlock);
    std::uint8_t* record = bytes.data();
    for (std::uint32_t b = 1; b <= blocks; ++b, record += CacheBytesPerBlock) {
        WriteSample(record, tables[b].MaxLeft);
        WriteSample(record + 2, tables[b].MinLeft);
        WriteSample(record + 4, tables[b].MaxRight);
        WriteSample(record + 6, tables[b].MinRight);
    }
    FileStream cache(cachePath, FileStream::Mode::Create, FileStream::Links::Refuse);
    cache.write(bytes.data(), bytes.size());
}

// Blocks read per system call (282 KB, still in the cache when scanned):
// the scan reads the file once, in
// order, and computes each Block's extremes straight from what it read.
constexpr std::uint32_t ScanChunkBlocks = 16;

// Keeps each Block's extremes at its number in the tables. ProgressPercent
// and `progress` come when the pacer says so and after the last Block.
void ScanRecording(Stream& recording, const std::string& path, std::uint32_t blocks,
                   PeakTables& tables, SharedState& state, const std::function<void()>& progress,
                   MessagePacer& messages) {
    const auto endedEarly = [&path] {
        return FileError("Read error in \"" + path + "\": the file ended early");
    };
    std::vector<std::uint8_t> chunk(std::size_t{ScanChunkBlocks} * BlockBytes);
    // The kernel then reads twice as far ahead, and from a cold cache the
    // disk keeps up with read and scan.
    recording.willReadInOrder();
    recording.seek(0);
    for (std::uint32_t first = 1; first <= blocks; first += ScanChunkBlocks) {
        const std::uint32_t count = std::min(ScanChunkBlocks, blocks - first + 1);
        const std::size_t bytes = std::size_t{count} * BlockBytes;
        if (recording.read(chunk.data(), bytes) != bytes)
            throw endedEarly();
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t b = first + k;
            tables[b] = ScanBlockExtremes(chunk.data() + std::size_t{k} * BlockBytes);
            if (b == blocks || messages.Due()) {
                state.ProgressPercent = static_cast<float>(b) / static_cast<float>(blocks) * 100.0f;
                progress();
            }
        }
    }
    // A file cut short while it was read no longer holds what was scanned.
    if (recording.size() < static_cast<std::int64_t>(blocks) * BlockBytes)
        throw endedEarly();
}

void GrowTables(PeakTables& tables, std::size_t entries) {
    if (tables.size() < entries)
        tables.resize(entries);
}

} // namespace

FoundRecording::FoundRecording(SharedState& state, MessageClock clock)
    : state_(state), clock_(std::move(clock)) {}

void FoundRecording::Load(const std::function<void()>& progress) {
    // Everything is prepared aside and taken over only when it all worked, so
    // that a failure leaves the capture source as it was.
    const std::string& path = state_.TestFileName;
    std::unique_ptr<Stream> recording = OpenFoundRecording(path);
    const std::uint32_t blocks = BlocksInBytes(recording->size());

    PeakTables tables = state_.BlockPeakTables;
    GrowTables(tables, std::size_t{blocks} + 1);
    if (CacheFits(state_.SpvFileName, blocks)) {
        ReadCache(state_.SpvFileName, blocks, tables);
    } else {
        MessagePacer messages(clock_);
        ScanRecording(*recording, path, blocks, tables, state_, progress, messages);
        WriteCache(state_.SpvFileName, tables, blocks);
    }

    if (!loaded_) {
        captureFileName_ = state_.CaptureFileName;
        capturedBlocks_ = state_.CapturedBlocks;
        capturePeaks_ = std::move(state_.BlockPeakTables);
    }
    state_.BlockPeakTables = std::move(tables);
    state_.AudioStream = std::move(recording);
    state_.CaptureFileName = path;
    state_.LengthBlocks = blocks;
    state_.CapturedBlocks = blocks;
    loaded_ = true;
}

void FoundRecording::ReturnToCaptureFile() {
    if (!loaded_)
        return;
    loaded_ = false;
    state_.AudioStream.reset();
    state_.CaptureFileName = captureFileName_;
    state_.CapturedBlocks = capturedBlocks_;
    state_.BlockPeakTables = std::move(capturePeaks_);
    capturePeaks_ = PeakTables{};
    state_.LengthBlocks = 0;
    // Read only: the recording it holds is the user's, and a later Record
    // starts a stream of its own. Never through a link planted in its place.
    state_.AudioStream = std::make_unique<FileStream>(captureFileName_, FileStream::Mode::Read,
                                                      FileStream::Links::Refuse);
    state_.LengthBlocks = BlocksInBytes(state_.AudioStream->size());
}

void LoadRecoveredRecording(SharedState& state, const std::string& path,
                            const std::function<void()>& progress, MessageClock clock) {
    std::unique_ptr<Stream> recording = OpenFoundRecording(path, FileStream::Links::Refuse);
    const std::uint32_t blocks = BlocksInBytes(recording->size());
    PeakTables tables = state.BlockPeakTables;
    GrowTables(tables, std::size_t{blocks} + 1);
    MessagePacer messages(std::move(clock));
    ScanRecording(*recording, path, blocks, tables, state, progress, messages);

    state.BlockPeakTables = std::move(tables);
    state.AudioStream = std::move(recording);
    state.CaptureFileName = path;
    state.LengthBlocks = blocks;
    state.CapturedBlocks = blocks;
    state.BlocksShown = blocks;
    state.LoopWrapped = false;
    state.RecordingUnsaved = true;
}

void WriteSpvFile(const SharedState& state) {
    WriteCache(state.SpvFileName, state.BlockPeakTables, state.LengthBlocks);
}

} // namespace tovrik
