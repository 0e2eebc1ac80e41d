// Tests of the editor document: work files, reading through the segment table
// and Edit.raw's extremes.

#include "recorder/editor/EditDocument.h"

#include "recorder/core/WorkFiles.h"
#include "tests/support/CountingStream.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tovrik {
namespace {

using test::CountingStream;
using test::MemoryStream;
using test::StreamCounts;
using test::TempDir;

// Byte 4 of every pattern Block holds one of these tags, so a Block read from the wrong file never
// compares equal.
constexpr std::uint8_t CaptureTag = 0xC0;
constexpr std::uint8_t EditTag = 0xE0;

// Block `block` of a source file: its number and the file's tag at the start,
// then bytes that differ from those of its neighbours, so a Block read from
// a wrong offset never compares equal.
std::vector<std::uint8_t> PatternBlock(std::uint32_t block, std::uint8_t tag) {
    // Every byte starts as block * 13 + tag + i, cut to 8 bits. For example, Block 2 with tag 0xC0
    // gives byte i = 218 + i, which wraps past 255 from i = 38.
    std::vector<std::uint8_t> bytes(BlockBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(block * 13 + tag + i);
    // Bytes 0..3 then hold the Block number, lowest byte first, so Blocks more than 255 apart
    // still differ.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(block >> (8 * i));
    bytes[4] = tag;
    return bytes;
}

// Source Blocks are numbered from 1, so Block b lands at OffsetOf(b) in the built file.
std::vector<std::uint8_t> PatternFile(std::uint32_t blocks, std::uint8_t tag) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t{blocks} * BlockBytes);
    for (std::uint32_t b = 1; b <= blocks; ++b) {
        const std::vector<std::uint8_t> block = PatternBlock(b, tag);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

// The offset is computed in 64 bits because Blocks of a 10-hour capture lie past 4 GiB. Block 1 is
// at offset 0.
std::int64_t OffsetOf(std::uint32_t sourceBlock) {
    return std::int64_t{sourceBlock - 1} * BlockBytes;
}

class EditDocumentFixture : public testing::Test {
public:
    EditDocumentFixture() {
        state.WorkFolder = dir.path().string();
        // SetWorkFileNames derives the capture, Edit.raw and clip file names from the temporary
        // work folder.
        SetWorkFileNames(state);
    }

    // Writes a capture file of `blocks` pattern Blocks and `extraBytes` more,
    // and opens AudioStream on it as the editor finds it.
    void WriteCapture(std::uint32_t blocks, std::size_t extraBytes = 0) {
        std::vector<std::uint8_t> bytes = PatternFile(blocks, CaptureTag);
        // The extra bytes follow the last whole Block, leaving a partial Block at the end of the
        // file.
        bytes.resize(bytes.size() + extraBytes, 0x55);
        std::ofstream(state.CaptureFileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        state.AudioStream =
            std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::Read);
    }

    // Appends Edit.raw Blocks first..last with their pattern, as an edit does.
    void AppendEditBlocks(std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t b = first; b <= last; ++b) {
            // Seeking to the end before each write makes every write an append, whatever position
            // an earlier access left.
            document.EditStream->seek(document.EditStream->size());
            document.EditStream->write(PatternBlock(b, EditTag).data(), BlockBytes);
        }
    }

    // Makes `rows` the current level 1.
    void UseLevel(const std::vector<Segment>& rows) {
        // Replaces level 1 wholly and sums the row lengths into LevelLength. It then makes level 1
        // both the edit level and the top level.
        Level& level = document.Segments.Segments[1];
        level = Level{};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            level.Rows[i + 1] = rows[i];
            level.LevelLength += rows[i].SegLength;
        }
        level.SegCount = static_cast<std::int16_t>(rows.size());
        document.Segments.EditLevel = 1;
        document.Segments.TopLevel = 1;
    }

    std::vector<std::uint8_t> Read(std::uint32_t block) {
        // The buffer is prefilled with 0xAB, so a read that leaves bytes unwritten shows up in the
        // comparison.
        std::vector<std::uint8_t> buffer(BlockBytes, 0xAB);
        EXPECT_TRUE(document.ReadBlock(block, buffer.data())) << "document Block " << block;
        return buffer;
    }

    TempDir dir;
    SharedState state;
    EditDocument document{state};
};

using EditDocumentReading = EditDocumentFixture;

TEST_F(EditDocumentReading, LoopAfterWrap_ReadsTheOldestAudioFirst) {
    auto stream = std::make_unique<CountingStream>(
        std::make_unique<MemoryStream>(PatternFile(1800, CaptureTag)));
    const std::shared_ptr<const StreamCounts> counts = stream->counts();
    state.AudioStream = std::move(stream);
    // Builds level zero for 1800 Blocks wrapped after Block 300. Document Block 1 is capture Block
    // 301 and Block 1500 is capture Block 1800. Block 1501 then goes back to capture Block 1, and
    // Block 1800 ends at capture Block 300.
    document.Segments.BuildLevelZero(1800, true, 300);

    struct Case {
        std::uint32_t documentBlock;
        std::uint32_t captureBlock;
    };
    const Case cases[] = {{1, 301}, {2, 302}, {1500, 1800}, {1501, 1}, {1800, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE("document Block " + std::to_string(c.documentBlock));
        // Each document Block must cost exactly one read, at its capture Block's own offset.
        const std::size_t readsBefore = counts->readPositions.size();
        EXPECT_EQ(Read(c.documentBlock), PatternBlock(c.captureBlock, CaptureTag));
        ASSERT_EQ(counts->readPositions.size(), readsBefore + 1);
        EXPECT_EQ(counts->readPositions.back(), OffsetOf(c.captureBlock));
    }
    // The first read, of document Block 1, starts at capture Block 301, which is 300 Blocks into
    // the file.
    EXPECT_EQ(counts->readPositions.front(), 300 * std::int64_t{BlockBytes});
    EXPECT_EQ(counts->writes, 0);
}

TEST_F(EditDocumentReading, BlockPastTheLastSegment_IsSkippedWithoutReading) {
    auto stream = std::make_unique<CountingStream>(
        std::make_unique<MemoryStream>(PatternFile(100, CaptureTag)));
    const std::shared_ptr<const StreamCounts> counts = stream->counts();
    state.AudioStream = std::move(stream);
    document.Segments.BuildLevelZero(100, false, 0);

    // Blocks 0, 101 and 5000 lie outside the 100-Block document. ReadBlock returns false, leaves
    // the buffer untouched, and never reads or seeks.
    for (const std::uint32_t block : {0u, 101u, 5000u}) {
        std::vector<std::uint8_t> buffer(BlockBytes, 0xAB);
        EXPECT_FALSE(document.ReadBlock(block, buffer.data())) << "document Block " << block;
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(BlockBytes, 0xAB));
    }
    EXPECT_EQ(counts->reads, 0);
    EXPECT_EQ(counts->seeks, 0);
}

TEST_F(EditDocumentReading, LevelOverBothFiles_ReadsEachBlockFromItsSourceInOrder) {
    WriteCapture(20);
    document.CreateWorkFiles();
    AppendEditBlocks(1, 3);
    // Document Blocks 1-2 come from capture Blocks 5-6, and 3-5 from Edit.raw Blocks 1-3. Blocks
    // 6-7 come from capture Blocks 19-20. The two zero-length rows must be passed over, and Block
    // 8 lies past the 7-Block level.
    UseLevel(
        {{1, 2, 5, true}, {3, 0, 7, false}, {3, 3, 1, false}, {6, 0, 1, true}, {6, 2, 19, true}});

    const std::vector<std::vector<std::uint8_t>> expected = {
        PatternBlock(5, CaptureTag),  PatternBlock(6, CaptureTag), PatternBlock(1, EditTag),
        PatternBlock(2, EditTag),     PatternBlock(3, EditTag),    PatternBlock(19, CaptureTag),
        PatternBlock(20, CaptureTag),
    };
    for (std::uint32_t block = 1; block <= expected.size(); ++block)
        EXPECT_EQ(Read(block), expected[block - 1]) << "document Block " << block;
    std::vector<std::uint8_t> buffer(BlockBytes);
    EXPECT_FALSE(document.ReadBlock(8, buffer.data()));
}

TEST_F(EditDocumentReading, CaptureBlocksBeyondFourGigabytes_AreReadFromTheirOwnOffset) {
    // A 10-hour capture as a sparse file: only the Blocks read hold data.
    const std::uint32_t length = MaxRecordingBlocks;
    const std::uint32_t firstPastFourGiB = 243480; // (243480 - 1) * 17640 > 2^32
    {
        FileStream capture(state.CaptureFileName, FileStream::Mode::Create);
        // Only Blocks 1, the first past 4 GiB, and the last hold data. The last write still sets
        // the file to its full length.
        for (const std::uint32_t b : {1u, firstPastFourGiB, length}) {
            capture.seek(OffsetOf(b));
            capture.write(PatternBlock(b, CaptureTag).data(), BlockBytes);
        }
    }
    state.AudioStream = std::make_unique<FileStream>(state.CaptureFileName, FileStream::Mode::Read);
    ASSERT_EQ(BlocksInBytes(state.AudioStream->size()), length);
    document.Segments.BuildLevelZero(length, false, 0);

    // Reads the far Blocks first, so each read must seek to its own 64-bit offset.
    for (const std::uint32_t b : {firstPastFourGiB, length, 1u})
        EXPECT_EQ(Read(b), PatternBlock(b, CaptureTag)) << "Block " << b;
}

// Describes one way for ReadBlock to fail. The name becomes the test name, arrange sets up the
// fixture, block is the document Block read, and fileNamed must appear in the error text.
struct ReadFailureCase {
    std::string name;
    std::function<void(EditDocumentFixture&)> arrange;
    std::uint32_t block;
    std::string fileNamed;
};

class EditDocumentReadFailure : public EditDocumentFixture,
                                public testing::WithParamInterface<ReadFailureCase> {};

TEST_P(EditDocumentReadFailure, ThrowsFileErrorNamingTheFile) {
    GetParam().arrange(*this);
    std::vector<std::uint8_t> buffer(BlockBytes);
    // Any return, true or false, fails the case; only a FileError naming the expected file passes.
    try {
        document.ReadBlock(GetParam().block, buffer.data());
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().fileNamed), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EditDocumentReadFailure,
    testing::Values(ReadFailureCase{"CaptureShorterThanTheDocument",
                                    [](EditDocumentFixture& f) {
                                        // The capture holds two and a half Blocks while level zero
                                        // claims three, so Block 3 runs off the end of the capture
                                        // file.
                                        f.WriteCapture(2, BlockBytes / 2);
                                        f.document.Segments.BuildLevelZero(3, false, 0);
                                    },
                                    3, "Tovrik.raw"},
                    ReadFailureCase{"NoCaptureStream",
                                    [](EditDocumentFixture& f) {
                                        // Level zero refers to the capture file, but no
                                        // AudioStream was ever opened.
                                        f.document.Segments.BuildLevelZero(3, false, 0);
                                    },
                                    1, "Tovrik.raw"},
                    ReadFailureCase{"EditSegmentPastTheEndOfEditRaw",
                                    [](EditDocumentFixture& f) {
                                        f.document.CreateWorkFiles();
                                        // Edit.raw holds two Blocks while the segment asks for
                                        // three.
                                        f.AppendEditBlocks(1, 2);
                                        f.UseLevel({{1, 3, 1, false}});
                                    },
                                    3, "Edit.raw"},
                    ReadFailureCase{"EditSegmentWithoutEditRaw",
                                    [](EditDocumentFixture& f) {
                                        // The segment refers to Edit.raw, but CreateWorkFiles was
                                        // never called, so there is no EditStream.
                                        f.UseLevel({{1, 3, 1, false}});
                                    },
                                    1, "Edit.raw"}),
    [](const testing::TestParamInfo<ReadFailureCase>& info) { return info.param.name; });

// Uses the same short capture as the failing case. Its whole Blocks still read; only the partial
// Block fails.
TEST_F(EditDocumentReading, CaptureShorterThanTheDocument_StillReadsItsWholeBlocks) {
    WriteCapture(2, BlockBytes / 2);
    document.Segments.BuildLevelZero(3, false, 0);
    EXPECT_EQ(Read(2), PatternBlock(2, CaptureTag));
}

using EditDocumentExtremes = EditDocumentFixture;

TEST_F(EditDocumentExtremes, ComeFromThePeakTablesOfEachBlocksSource) {
    // Peak entries are indexed by source Block number. The capture's table lives in the shared
    // state and Edit.raw's in the document.
    state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
    const BlockExtremes capture1{100, -101, 102, -103};
    const BlockExtremes capture301{3010, -3011, 3012, -3013};
    const BlockExtremes edit2{20, -21, 22, -23};
    state.BlockPeakTables[1] = capture1;
    state.BlockPeakTables[301] = capture301;
    document.EditPeakTables.assign(4, BlockExtremes{});
    document.EditPeakTables[2] = edit2;
    // Capture Blocks 301..302, an empty row, Edit.raw Block 2, capture Block 1.
    UseLevel({{1, 2, 301, true}, {3, 0, 1, false}, {3, 1, 2, false}, {4, 1, 1, true}});

    struct Case {
        std::uint32_t documentBlock;
        std::optional<BlockExtremes> extremes;
    };
    // Document Block 2 is capture Block 302, whose entry was left zero, so it gives zeros rather
    // than none. Block 3 skips the empty row and reaches Edit.raw Block 2. Blocks 0 and 5 lie
    // outside the level and give none.
    const Case cases[] = {{1, capture301}, {2, BlockExtremes{}}, {3, edit2},
                          {4, capture1},   {5, std::nullopt},    {0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(document.Extremes(c.documentBlock), c.extremes)
            << "document Block " << c.documentBlock;
}

TEST_F(EditDocumentExtremes, OfATenHourCapture_ReadNoAudio) {
    auto stream = std::make_unique<CountingStream>(
        MemoryStream::WithoutData(std::int64_t{MaxRecordingBlocks} * BlockBytes));
    const std::shared_ptr<const StreamCounts> counts = stream->counts();
    state.AudioStream = std::move(stream);
    state.BlockPeakTables.assign(PeakTableSize, BlockExtremes{});
    state.BlockPeakTables[MaxRecordingBlocks].MaxLeft = 77;
    // With the wrap after Block 1000, document Block N - 1000 is the last capture Block N. That is
    // the only entry with MaxLeft 77.
    document.Segments.BuildLevelZero(MaxRecordingBlocks, true, 1000);

    // Asks for the extremes of every Block of 10 hours, against a stream that fails on any access.
    // This proves the extremes come from the tables alone.
    for (std::uint32_t block = 1; block <= MaxRecordingBlocks; ++block)
        ASSERT_TRUE(document.Extremes(block).has_value()) << "document Block " << block;
    EXPECT_EQ(document.Extremes(MaxRecordingBlocks - 1000)->MaxLeft, 77);
    EXPECT_EQ(counts->reads + counts->seeks + counts->writes, 0);
}

TEST_F(EditDocumentExtremes, SourceBlockWithoutAPeakEntry_GivesNone) {
    document.EditPeakTables.assign(5, BlockExtremes{});
    // Edit.raw's table has entries 0..4. In this 10-Block segment from Edit.raw Block 1, Block 4
    // has an entry and Blocks 5 and up do not.
    UseLevel({{1, 10, 1, false}});
    EXPECT_TRUE(document.Extremes(4).has_value());
    EXPECT_EQ(document.Extremes(5), std::nullopt);
    EXPECT_EQ(document.Extremes(10), std::nullopt);
}

using EditDocumentWorkFiles = EditDocumentFixture;

TEST_F(EditDocumentWorkFiles, GrowingPeakTables_MakesRoomForTheAppendedBlocksAndKeepsEntries) {
    struct Case {
        std::uint32_t editBlocks;
        std::uint32_t appended;
    };
    // The cases cover an empty Edit.raw, growth by several Blocks, growth by none, and growth by
    // one.
    const Case cases[] = {{0, 4}, {3, 4}, {3, 0}, {5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.editBlocks) + " Blocks + " + std::to_string(c.appended));
        // Creating the work files again truncates Edit.raw and empties the table, so each case
        // starts over.
        document.CreateWorkFiles();
        AppendEditBlocks(1, c.editBlocks);
        const auto entryOf = [](std::uint32_t b) {
            const auto n = static_cast<std::int16_t>(b);
            return BlockExtremes{n, static_cast<std::int16_t>(-n),
                                 static_cast<std::int16_t>(10 * n),
                                 static_cast<std::int16_t>(-10 * n)};
        };
        // The table starts with two more entries than Edit.raw has Blocks, and entries
        // 1..editBlocks hold distinct values.
        document.EditPeakTables.assign(c.editBlocks + 2, BlockExtremes{});
        for (std::uint32_t b = 1; b <= c.editBlocks; ++b)
            document.EditPeakTables[b] = entryOf(b);

        document.GrowEditPeakTables(c.appended);

        // Growing adds exactly appended entries, and the old entries stay in place.
        const std::size_t entries = c.editBlocks + c.appended + 2;
        const PeakTables& peaks = document.EditPeakTables;
        EXPECT_EQ(peaks.size(), entries);
        for (std::uint32_t b = 1; b <= c.editBlocks; ++b)
            EXPECT_EQ(document.Extremes(1), std::nullopt); // no level uses Edit.raw here
        for (std::uint32_t b = 1; b <= c.editBlocks; ++b)
            EXPECT_EQ(peaks[b], entryOf(b));
    }
}

TEST_F(EditDocumentWorkFiles, EditBlocks_CountsWholeBlocksOfEditRaw) {
    // Before the work files exist there is no Edit.raw, and the count is 0. A trailing half Block
    // is not counted, so 2.5 Blocks count as 2.
    EXPECT_EQ(document.EditBlocks(), 0u);
    document.CreateWorkFiles();
    EXPECT_EQ(document.EditBlocks(), 0u);
    AppendEditBlocks(1, 2);
    document.EditStream->write(PatternBlock(3, EditTag).data(), BlockBytes / 2);
    EXPECT_EQ(document.EditBlocks(), 2u);
}

// Files left by an earlier run, and a stale peak table, must not carry over into a new document.
TEST_F(EditDocumentWorkFiles, Creating_TruncatesLeftoverFilesAndEmptiesEditPeaks) {
    for (const std::string& name : {state.EditFileName, state.ClipFileName})
        std::ofstream(name) << "left over from the last run";
    document.EditPeakTables.assign(10, BlockExtremes{});

    document.CreateWorkFiles();

    EXPECT_TRUE(document.HasWorkFiles());
    EXPECT_EQ(std::filesystem::file_size(state.EditFileName), 0u);
    EXPECT_EQ(std::filesystem::file_size(state.ClipFileName), 0u);
    EXPECT_EQ(document.EditStream->size(), 0);
    EXPECT_EQ(document.ClipStream->size(), 0);
    EXPECT_TRUE(document.EditPeakTables.empty());
}

// What another run, or someone else, left under the work files' names: the
// files are made anew, and a link's target is neither followed nor touched.
TEST_F(EditDocumentWorkFiles, Creating_OverLinksAndPipes_MakesNewFilesAndLeavesTargetsAlone) {
    // Whichever of the three kinds was planted, the victim's 18 bytes must stay unchanged, and a
    // dangling link's target must not be created.
    const std::filesystem::path victim = dir / "victim";
    std::ofstream(victim) << "a file of the user";
    enum class Planted { Link, DanglingLink, Pipe };
    for (const Planted planted : {Planted::Link, Planted::DanglingLink, Planted::Pipe}) {
        SCOPED_TRACE(static_cast<int>(planted));
        for (const std::string& name : {state.EditFileName, state.ClipFileName}) {
            // Removes whatever the previous round left, if anything, before planting again.
            std::filesystem::remove(name);
            if (planted == Planted::Link)
                std::filesystem::create_symlink(victim, name);
            if (planted == Planted::DanglingLink)
                std::filesystem::create_symlink(dir / "made", name);
            if (planted == Planted::Pipe) {
                ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
            }
        }

        // Writes go to the newly created files. symlink_status then shows regular files under both
        // names, not links.
        document.CreateWorkFiles();
        document.EditStream->write("edit", 4);
        document.ClipStream->write("clip", 4);

        for (const std::string& name : {state.EditFileName, state.ClipFileName})
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name)))
                << name;
        EXPECT_EQ(std::filesystem::file_size(victim), 18u);
        EXPECT_FALSE(std::filesystem::exists(dir / "made"));
        // Closing deletes both files, so the next round plants under free names.
        document.CloseWorkFiles();
    }
}

TEST_F(EditDocumentWorkFiles, CreatingWhereAFolderIsMissing_ThrowsAndKeepsNoStream) {
    struct Case {
        std::string name;
        bool editMissing;
        bool clipMissing;
        std::string fileNamed;
    };
    // A missing folder under either name makes creating throw a FileError naming the file that
    // failed. With both folders missing, the error names Edit.raw.
    const Case cases[] = {{"Edit.raw", true, false, "Edit.raw"},
                          {"Clp.raw", false, true, "Clp.raw"},
                          {"both", true, true, "Edit.raw"}};
    const std::filesystem::path missing = dir / "missing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.EditFileName = ((c.editMissing ? missing : dir.path()) / "Edit.raw").string();
        state.ClipFileName = ((c.clipMissing ? missing : dir.path()) / "Clp.raw").string();
        // Streams and peaks are set before the call and must be gone afterwards. A failed create
        // keeps neither the old streams nor half-made ones.
        document.EditStream = std::make_unique<MemoryStream>();
        document.ClipStream = std::make_unique<MemoryStream>();
        document.EditPeakTables.assign(10, BlockExtremes{});

        try {
            document.CreateWorkFiles();
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.fileNamed), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(document.HasWorkFiles());
        EXPECT_EQ(document.EditStream, nullptr);
        EXPECT_EQ(document.ClipStream, nullptr);
        EXPECT_TRUE(document.EditPeakTables.empty());
    }
}

TEST_F(EditDocumentWorkFiles, Closing_FreesBothStreamsAndDeletesBothFiles) {
    document.CreateWorkFiles();
    AppendEditBlocks(1, 2);

    document.CloseWorkFiles();

    EXPECT_FALSE(document.HasWorkFiles());
    EXPECT_EQ(document.EditStream, nullptr);
    EXPECT_EQ(document.ClipStream, nullptr);
    EXPECT_FALSE(std::filesystem::exists(state.EditFileName));
    EXPECT_FALSE(std::filesystem::exists(state.ClipFileName));
}

// Closing must not throw when nothing is open, when the folder is missing, or when a name is
// empty.
TEST_F(EditDocumentWorkFiles, ClosingWithoutFiles_DoesNotThrow) {
    EXPECT_NO_THROW(document.CloseWorkFiles());
    state.EditFileName = (dir / "missing" / "Edit.raw").string();
    state.ClipFileName.clear();
    EXPECT_NO_THROW(document.CloseWorkFiles());
}

// Closing deletes only the work files; the capture file and its open AudioStream stay.
TEST_F(EditDocumentWorkFiles, Closing_LeavesTheCaptureFile) {
    WriteCapture(3);
    document.CreateWorkFiles();
    document.CloseWorkFiles();
    EXPECT_EQ(std::filesystem::file_size(state.CaptureFileName), 3u * BlockBytes);
    EXPECT_NE(state.AudioStream, nullptr);
}

// The guard other tests rely on to prove that no audio is touched.
TEST(MemoryStreamWithoutData, ReadingOrWritingFailsTheTest) {
    // WithoutData reports a size but holds no bytes. A read records a non-fatal test failure, and
    // a write does so too and also throws FileError. This is what makes the zero-access tests fail
    // when any audio is touched.
    const std::unique_ptr<MemoryStream> stream =
        MemoryStream::WithoutData(std::int64_t{MaxRecordingBlocks} * BlockBytes);
    std::vector<std::uint8_t> buffer(BlockBytes);
    EXPECT_EQ(stream->size(), std::int64_t{MaxRecordingBlocks} * BlockBytes);
    EXPECT_NONFATAL_FAILURE(stream->read(buffer.data(), BlockBytes), "holds no data");
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(stream->write(buffer.data(), BlockBytes), FileError),
                            "holds no data");
}

} // namespace
} // namespace tovrik
