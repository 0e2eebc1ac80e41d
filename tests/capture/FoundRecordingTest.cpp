// Tests of loading the found recording "test": peak cache use, scan and rewrite.

#include "recorder/capture/FoundRecording.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tovrik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The four extremes of a Block, in the order a cache entry stores them; the defaulted == lets
// EXPECT_EQ compare them field by field.
struct BlockPeaks {
    std::int16_t maxLeft, minLeft, maxRight, minRight;
    bool operator==(const BlockPeaks&) const = default;
};

// Stores the sample little-endian, low byte first; the cast to unsigned keeps the shift defined
// for negatives, e.g. -2 becomes 0xFFFE, stored as FE FF.
void PutSample(Bytes& bytes, std::size_t at, std::int16_t sample) {
    const auto raw = static_cast<std::uint16_t>(sample);
    bytes[at] = static_cast<std::uint8_t>(raw & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(raw >> 8);
}

// The extremes the generated recording has in Block b; the last of the ten
// Blocks reaches both 16-bit limits.
BlockPeaks PeaksOfBlock(std::uint32_t b) {
    if (b == 10)
        return {32767, -32768, 32767, -32768};
    // For Blocks up to 100 the products stay within 16 bits: b = 100 gives 10000, -20000, 30000
    // and -5007.
    const auto n = static_cast<std::int16_t>(b);
    return {static_cast<std::int16_t>(100 * n), static_cast<std::int16_t>(-200 * n),
            static_cast<std::int16_t>(300 * n), static_cast<std::int16_t>(-50 * n - 7)};
}

// A recording of silence with each Block's extremes at the first, the last
// and two inner frames, so that a Block split off by one frame or channel
// shows wrong extremes.
Bytes MakeRecording(std::uint32_t blocks, std::size_t trailingBytes = 0) {
    // The whole buffer starts as 0x7F bytes; each Block is then zeroed, so only the trailing bytes
    // past the last whole Block stay nonzero.
    Bytes bytes(std::size_t{blocks} * BlockBytes + trailingBytes, 0x7F);
    for (std::uint32_t b = 1; b <= blocks; ++b) {
        // Blocks are numbered from 1, so Block b starts at byte (b - 1) * BlockBytes.
        const std::size_t block = std::size_t{b - 1} * BlockBytes;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(block),
                  bytes.begin() + static_cast<std::ptrdiff_t>(block + BlockBytes), 0);
        const BlockPeaks peaks = PeaksOfBlock(b);
        // A frame is 4 bytes, the left sample at offset 0 and the right at 2; the left extremes go
        // to the first and the last frame.
        PutSample(bytes, block, peaks.maxLeft);
        PutSample(bytes, block + (FramesPerBlock - 1) * 4, peaks.minLeft);
        // The frame holding the right maximum moves with b (b * 101 modulo the frame count), so
        // every Block has it in a different place.
        PutSample(bytes, block + (b * 101 % FramesPerBlock) * 4 + 2, peaks.maxRight);
        PutSample(bytes, block + 2205 * 4 + 2, peaks.minRight);
    }
    return bytes;
}

// The expected cache: 8 bytes per Block, ordered max left, min left, max right, min right, with
// blocks[0] as Block 1.
Bytes MakeCache(const std::vector<BlockPeaks>& blocks) {
    Bytes bytes(blocks.size() * 8);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        PutSample(bytes, i * 8, blocks[i].maxLeft);
        PutSample(bytes, i * 8 + 2, blocks[i].minLeft);
        PutSample(bytes, i * 8 + 4, blocks[i].maxRight);
        PutSample(bytes, i * 8 + 6, blocks[i].minRight);
    }
    return bytes;
}

// Index 0 of the result holds Block 1, matching the order MakeCache writes.
std::vector<BlockPeaks> CacheOfRecording(std::uint32_t blocks) {
    std::vector<BlockPeaks> peaks;
    for (std::uint32_t b = 1; b <= blocks; ++b)
        peaks.push_back(PeaksOfBlock(b));
    return peaks;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    // The truncation drops any earlier content, so a file rewritten in a loop holds exactly these
    // bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tables are indexed by Block number itself, so Block b is at index b.
BlockPeaks TableEntry(const PeakTables& tables, std::uint32_t b) {
    const BlockExtremes& entry = tables[b];
    return {entry.MaxLeft, entry.MinLeft, entry.MaxRight, entry.MinRight};
}

Bytes ReadBlock(Stream& stream, std::uint32_t b) {
    Bytes block(BlockBytes);
    stream.seek(std::int64_t{b - 1} * BlockBytes);
    // The vector shrinks to what the read returned, so a short read shows up as a mismatch in the
    // comparison.
    block.resize(stream.read(block.data(), block.size()));
    return block;
}

// A work folder with a captured recording of three Blocks open as the
// capture source, its peaks in the tables, and the buffers the program
// allocates at start.
class FoundRecordingTest : public testing::Test {
protected:
    void SetUp() override {
        // The buffers get the sizes the program gives them at start, so Load works on tables of
        // the real length.
        state.TransferBuffer.assign(CaptureBufferCount * BlockBytes, 0);
        state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
        // Distinct values in Blocks 1 to 3 let a restored table be told apart from a scanned one.
        for (std::uint32_t b = 1; b <= 3; ++b) {
            state.BlockPeakTables[b].MaxLeft = static_cast<std::int16_t>(1000 + b);
            state.BlockPeakTables[b].MinRight = static_cast<std::int16_t>(-1000 - b);
        }
        state.CaptureFileName = (dir / "Tovrik.raw").string();
        state.SpvFileName = (dir / "Tovrik.spv").string();
        state.TestFileName = (dir / "test").string();

        // Three Blocks plus 5 stray bytes, each byte set to i * 7 + 3 modulo 256, so any byte that
        // moves or changes shows.
        captured = Bytes(3 * BlockBytes + 5);
        for (std::size_t i = 0; i < captured.size(); ++i)
            captured[i] = static_cast<std::uint8_t>(i * 7 + 3);
        WriteFile(state.CaptureFileName, captured);
        // The capture file is open for reading and writing, as it stands before a found recording
        // is offered.
        state.AudioStream =
            std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::ReadWrite);
        state.LengthBlocks = 3;
        state.CapturedBlocks = 3;
        // A snapshot of the capture tables, compared after failures and after a return to the
        // capture file.
        capturedPeaks = state.BlockPeakTables;
    }

    // Loads and records ProgressPercent at every progress call.
    void Load() {
        found.Load([this] { progressSeen.push_back(state.ProgressPercent); });
    }

    void ExpectCaptureSourceUnchanged(const Stream* stream) {
        // The stream is compared by address, so even a new stream reopened on the same file counts
        // as a change.
        EXPECT_EQ(state.AudioStream.get(), stream);
        EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
        EXPECT_EQ(state.LengthBlocks, 3u);
        EXPECT_EQ(state.CapturedBlocks, 3u);
        EXPECT_EQ(state.BlockPeakTables, capturedPeaks);
        EXPECT_FALSE(found.Loaded());
    }

    test::TempDir dir;
    SharedState state;
    // By default each look at the clock finds an interval passed: progress
    // every Block.
    std::chrono::steady_clock::time_point now;
    std::chrono::steady_clock::duration clockStep = MessageInterval;
    // Declared after state and the clock members, which it uses: members are built in declaration
    // order. Each look at the clock adds clockStep to now and returns the result.
    FoundRecording found{state, [this] { return now += clockStep; }};
    Bytes captured;
    PeakTables capturedPeaks;
    std::vector<float> progressSeen;
};

TEST_F(FoundRecordingTest, TenBlocksWithoutCache_ScansThemAndWritesEightyByteCache) {
    // The 1000 trailing bytes make no eleventh Block: only whole Blocks are counted.
    const Bytes recording = MakeRecording(10, 1000);
    WriteFile(dir / "test", recording);

    Load();

    EXPECT_TRUE(found.Loaded());
    EXPECT_EQ(state.CaptureFileName, (dir / "test").string());
    EXPECT_EQ(state.LengthBlocks, 10u);
    EXPECT_EQ(state.CapturedBlocks, 10u);
    for (std::uint32_t b = 1; b <= 10; ++b)
        EXPECT_EQ(TableEntry(state.BlockPeakTables, b), PeaksOfBlock(b)) << "Block " << b;
    // Ten Blocks at 8 bytes each give the 80-byte cache.
    EXPECT_EQ(ReadFile(dir / "Tovrik.spv"), MakeCache(CacheOfRecording(10)));

    ASSERT_EQ(progressSeen.size(), 10u);
    for (std::size_t i = 0; i < progressSeen.size(); ++i)
        EXPECT_FLOAT_EQ(progressSeen[i], 10.0f * static_cast<float>(i + 1));

    ASSERT_NE(state.AudioStream, nullptr);
    // The capture file has only 3 Blocks, so reading Block 4 shows that the stream now reads
    // "test".
    EXPECT_EQ(ReadBlock(*state.AudioStream, 4),
              Bytes(recording.begin() + 3 * BlockBytes, recording.begin() + 4 * BlockBytes));
}

// The scan looks at the clock once per Block; at a millisecond per Block
// progress comes every 25 Blocks, and once more for the last.
TEST_F(FoundRecordingTest, ScanOf100Blocks_GivesProgressByTimeAndAtTheEnd) {
    WriteFile(dir / "test", MakeRecording(100));
    clockStep = std::chrono::milliseconds(1);

    Load();

    // Each value is the percent of the Block the call follows: Blocks 1, 26, 51 and 76, then Block
    // 100 at the end.
    EXPECT_EQ(progressSeen, (std::vector<float>{1, 26, 51, 76, 100}));
    for (std::uint32_t b : {1u, 64u, 65u, 100u})
        EXPECT_EQ(TableEntry(state.BlockPeakTables, b), PeaksOfBlock(b)) << "Block " << b;
}

TEST_F(FoundRecordingTest, LoadedRecording_CannotBeWrittenThroughTheCaptureStream) {
    WriteFile(dir / "test", MakeRecording(2));
    Load();

    const Bytes block(BlockBytes, 1);
    ASSERT_NE(state.AudioStream, nullptr);
    EXPECT_THROW(state.AudioStream->write(block.data(), block.size()), FileError);
    // The failed write leaves "test" byte for byte as it was written.
    EXPECT_EQ(ReadFile(dir / "test"), MakeRecording(2));
}

TEST_F(FoundRecordingTest, MatchingCache_IsReadInsteadOfScanning) {
    WriteFile(dir / "test", MakeRecording(10));
    // The first Load scans the file and writes a matching cache, which is then altered in its
    // fourth entry, Block 4.
    Load();
    // Values no scan of the file would give: only reading the cache finds them.
    std::vector<BlockPeaks> cached = CacheOfRecording(10);
    cached[3] = {1234, -4321, 555, -666};
    WriteFile(dir / "Tovrik.spv", MakeCache(cached));
    // Cleared so that only the second Load's progress calls are counted; a read cache makes none.
    progressSeen.clear();

    Load();

    EXPECT_TRUE(progressSeen.empty());
    for (std::uint32_t b = 1; b <= 10; ++b)
        EXPECT_EQ(TableEntry(state.BlockPeakTables, b), cached[b - 1]) << "Block " << b;
    // The cache file is read, not rewritten with the scanned values.
    EXPECT_EQ(ReadFile(dir / "Tovrik.spv"), MakeCache(cached));
}

TEST_F(FoundRecordingTest, CacheOfAnotherLength_IsRebuiltFromTheRecording) {
    // 72 and 88 bytes are one entry short of and one entry past the 80 bytes 10 Blocks need, and 0
    // is an empty file; each is thrown away and rebuilt, and the 10 progress calls show the scan.
    for (const std::size_t cacheBytes : {std::size_t{72}, std::size_t{88}, std::size_t{0}}) {
        SCOPED_TRACE(cacheBytes);
        WriteFile(dir / "test", MakeRecording(10));
        WriteFile(dir / "Tovrik.spv", Bytes(cacheBytes, 0x11));
        progressSeen.clear();

        Load();

        EXPECT_EQ(progressSeen.size(), 10u);
        EXPECT_EQ(ReadFile(dir / "Tovrik.spv"), MakeCache(CacheOfRecording(10)));
        for (std::uint32_t b = 1; b <= 10; ++b)
            EXPECT_EQ(TableEntry(state.BlockPeakTables, b), PeaksOfBlock(b)) << "Block " << b;
    }
}

TEST_F(FoundRecordingTest, RecordingShorterThanOneBlock_HasNoBlocksAndAnEmptyCache) {
    for (const bool cacheExisted : {false, true}) {
        SCOPED_TRACE(cacheExisted);
        // One byte short of a Block gives no whole Block. With cacheExisted, a 16-byte cache of 2
        // Blocks must be replaced by an empty one; without it, an empty one is created.
        WriteFile(dir / "test", Bytes(BlockBytes - 1, 0x40));
        if (cacheExisted)
            WriteFile(dir / "Tovrik.spv", MakeCache(CacheOfRecording(2)));
        else
            std::filesystem::remove(dir / "Tovrik.spv");

        Load();

        EXPECT_TRUE(found.Loaded());
        EXPECT_EQ(state.CaptureFileName, (dir / "test").string());
        EXPECT_EQ(state.LengthBlocks, 0u);
        EXPECT_TRUE(progressSeen.empty());
        ASSERT_TRUE(std::filesystem::exists(dir / "Tovrik.spv"));
        EXPECT_EQ(std::filesystem::file_size(dir / "Tovrik.spv"), 0u);
    }
}

TEST_F(FoundRecordingTest, RecordingThatCannotBeOpened_KeepsTheCaptureSource) {
    enum class Kind { Missing, Folder, Pipe };
    struct Case {
        const char* name;
        Kind kind;
    };
    for (const Case& c :
         {Case{"missing", Kind::Missing}, Case{"folder", Kind::Folder}, Case{"pipe", Kind::Pipe}}) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left at "test": a file, a folder or a pipe.
        std::filesystem::remove_all(dir / "test");
        if (c.kind == Kind::Folder)
            std::filesystem::create_directory(dir / "test");
        if (c.kind == Kind::Pipe) {
            // A FIFO with no writer: the test expects FileError, so the load must not wait on
            // opening it.
            ASSERT_EQ(::mkfifo((dir / "test").c_str(), 0600), 0);
        }
        const Stream* before = state.AudioStream.get();

        EXPECT_THROW(Load(), FileError);

        ExpectCaptureSourceUnchanged(before);
        // A failed load writes no cache.
        EXPECT_FALSE(std::filesystem::exists(dir / "Tovrik.spv"));
    }
}

// "Tovrik.spv" replaced by a pipe (whose open would block the window for
// good) or by a link (which would redirect the cache's write): the load is
// refused with the reason and nothing changes, the link's target included.
TEST_F(FoundRecordingTest, CacheThatIsAPipeOrALink_IsRefusedAndKeepsTheCaptureSource) {
    WriteFile(dir / "test", MakeRecording(10));
    // The link target holds 80 bytes, the size a 10-Block cache needs, so following the link would
    // find a cache of the right length.
    WriteFile(dir / "elsewhere", Bytes(80, 1));
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "link");
        // Removes the pipe or the link left by the previous case; removing a link leaves its
        // target in place.
        std::filesystem::remove(dir / "Tovrik.spv");
        if (pipe) {
            ASSERT_EQ(::mkfifo((dir / "Tovrik.spv").c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink(dir / "elsewhere", dir / "Tovrik.spv");
        }
        const Stream* before = state.AudioStream.get();

        try {
            Load();
            ADD_FAILURE() << "loaded";
        } catch (const FileError& error) {
            // The error's message must name the cache's path.
            EXPECT_NE(std::string(error.what()).find((dir / "Tovrik.spv").string()),
                      std::string::npos)
                << error.what();
        }

        ExpectCaptureSourceUnchanged(before);
        EXPECT_EQ(ReadFile(dir / "elsewhere"), Bytes(80, 1));
    }
}

TEST_F(FoundRecordingTest, RecordingShrinkingDuringTheScan_FailsAndKeepsTheCaptureSource) {
    WriteFile(dir / "test", MakeRecording(10));
    const Stream* before = state.AudioStream.get();

    EXPECT_THROW(found.Load([this] {
        // With a progress call at every Block, 50 % comes after Block 5; the file is then cut to 5
        // Blocks plus 10 bytes, so Block 6 can no longer be read whole.
        if (state.ProgressPercent >= 50.0f)
            std::filesystem::resize_file(dir / "test", 5 * BlockBytes + 10);
    }),
                 FileError);

    ExpectCaptureSourceUnchanged(before);
    // The scan failed before its end, so no cache is written.
    EXPECT_FALSE(std::filesystem::exists(dir / "Tovrik.spv"));
}

TEST_F(FoundRecordingTest, CacheThatCannotBeWritten_FailsAndKeepsTheCaptureSource) {
    WriteFile(dir / "test", MakeRecording(10));
    // The folder does not exist, so the scan completes but writing the cache fails.
    state.SpvFileName = (dir / "no such folder" / "Tovrik.spv").string();
    const Stream* before = state.AudioStream.get();

    EXPECT_THROW(Load(), FileError);

    ExpectCaptureSourceUnchanged(before);
}

TEST_F(FoundRecordingTest, TablesShorterThanTheRecording_GrowForScanAndCache) {
    WriteFile(dir / "test", MakeRecording(10));
    // The first pass finds no cache and scans; the second finds the cache the first wrote and
    // reads it, so both ways must grow the tables.
    for (const char* path : {"scan", "cache"}) {
        SCOPED_TRACE(path);
        // Five entries, while Block 10 needs index 10 and so at least 11 entries.
        state.BlockPeakTables.assign(5, BlockExtremes{});

        Load();

        ASSERT_GE(state.BlockPeakTables.size(), 11u);
        EXPECT_EQ(TableEntry(state.BlockPeakTables, 10), PeaksOfBlock(10));
        // Restores the capture file so the next pass loads from the same starting state.
        found.ReturnToCaptureFile();
    }
}

TEST_F(FoundRecordingTest, ReturnToCaptureFile_RestoresTheCapturedRecordingUntouched) {
    WriteFile(dir / "test", MakeRecording(10));
    Load();
    // A second offer while "test" is loaded must not forget the capture file.
    Load();

    found.ReturnToCaptureFile();

    EXPECT_FALSE(found.Loaded());
    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
    EXPECT_EQ(state.LengthBlocks, 3u);
    EXPECT_EQ(state.CapturedBlocks, 3u);
    EXPECT_EQ(state.BlockPeakTables, capturedPeaks);
    // The capture file is untouched, its 5 trailing bytes included.
    EXPECT_EQ(ReadFile(dir / "Tovrik.raw"), captured);
    ASSERT_NE(state.AudioStream, nullptr);
    // Block 2 read through the restored stream matches the captured bytes.
    EXPECT_EQ(ReadBlock(*state.AudioStream, 2),
              Bytes(captured.begin() + BlockBytes, captured.begin() + 2 * BlockBytes));
}

TEST_F(FoundRecordingTest, ReturnToCaptureFile_WithNothingLoaded_ChangesNothing) {
    // A length that differs from the 3 saved in SetUp shows whether anything was restored.
    state.LengthBlocks = 7;
    const Stream* before = state.AudioStream.get();

    found.ReturnToCaptureFile();

    EXPECT_EQ(state.AudioStream.get(), before);
    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
    EXPECT_EQ(state.LengthBlocks, 7u);
    EXPECT_EQ(state.BlockPeakTables, capturedPeaks);
}

TEST_F(FoundRecordingTest, ReturnToVanishedCaptureFile_FailsWithNoCaptureStream) {
    WriteFile(dir / "test", MakeRecording(10));
    Load();
    std::filesystem::remove(dir / "Tovrik.raw");

    EXPECT_THROW(found.ReturnToCaptureFile(), FileError);

    EXPECT_FALSE(found.Loaded());
    // After the failure no stream is left, the length is 0 and the tables keep the captured peaks.
    EXPECT_EQ(state.AudioStream, nullptr);
    EXPECT_EQ(state.CaptureFileName, (dir / "Tovrik.raw").string());
    EXPECT_EQ(state.LengthBlocks, 0u);
    EXPECT_EQ(state.BlockPeakTables, capturedPeaks);
    // The missing capture file is not created again by the attempt to reopen it.
    EXPECT_FALSE(std::filesystem::exists(dir / "Tovrik.raw"));
}

// The recordings the program keeps itself are reopened read only and never
// through a link put in their place: the capture file on the way back from
// "test", and a recording kept from an earlier run.
TEST_F(FoundRecordingTest, OwnRecordingReplacedByALink_IsNotReadThroughIt) {
    // The link target holds a valid 10-Block recording, so reading through the link would succeed
    // if it were followed.
    WriteFile(dir / "elsewhere", MakeRecording(10));
    WriteFile(dir / "test", MakeRecording(10));
    Load();
    std::filesystem::remove(dir / "Tovrik.raw");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "Tovrik.raw");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "Tovrik-2026-01-02-0304.raw");

    // The capture file is now a link, so the return fails and leaves no stream.
    EXPECT_THROW(found.ReturnToCaptureFile(), FileError);
    EXPECT_EQ(state.AudioStream, nullptr);

    // A fresh state, as a run that recovers a kept recording starts with.
    SharedState recovered;
    try {
        LoadRecoveredRecording(
            recovered, (dir / "Tovrik-2026-01-02-0304.raw").string(), [] {},
            [this] { return now += clockStep; });
        ADD_FAILURE() << "read through the link";
    } catch (const FileError& error) {
        // The error must say that a symbolic link was refused.
        EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(recovered.AudioStream, nullptr);
    // The link target is left unchanged.
    EXPECT_EQ(ReadFile(dir / "elsewhere"), MakeRecording(10));
}

TEST(WriteSpvFileTest, TwoBlocks_SixteenBytesLittleEndianBlockOneFirst) {
    test::TempDir dir;
    SharedState state;
    state.SpvFileName = (dir / "Tovrik.spv").string();
    // With 2 Blocks only table entries 1 and 2 are written; entry 0 and the {9, 9, 9, 9} entry at
    // 3 are left out.
    state.LengthBlocks = 2;
    state.BlockPeakTables = {
        {0, 0, 0, 0}, {0x0102, -2, 0x0304, -256}, {0x7FFF, -32768, 1, 0}, {9, 9, 9, 9}};

    WriteSpvFile(state);

    // Traced: 0x0102 gives 02 01, -2 gives FE FF, 0x0304 gives 04 03, -256 (0xFF00) gives 00 FF,
    // 0x7FFF gives FF 7F, -32768 gives 00 80, 1 gives 01 00 and 0 gives 00 00.
    const Bytes expected{0x02, 0x01, 0xFE, 0xFF, 0x04, 0x03, 0x00, 0xFF,
                         0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(ReadFile(dir / "Tovrik.spv"), expected);
}

} // namespace
} // namespace tovrik
