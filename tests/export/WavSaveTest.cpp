// Tests of the WAV writer: conversions, header, estimate and save failures.

#include "recorder/export/WavSave.h"
#include "recorder/core/FileStream.h"
#include "tests/export/RecordedProgress.h"
#include "tests/support/CountingStream.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;

// Builds WAV-only save settings with MP3 switched off, so each test drives the WAV path with just
// the rate, channel count and sample width it names.
SaveFormatSettings WavFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    SaveFormatSettings format;
    format.Wav = true;
    format.MP3 = false;
    format.SamplePerSecond = rate;
    format.Channels = channels;
    format.BitPerSample = bits;
    return format;
}

// A Block whose frames all differ, whose left and right differ, and whose
// low and high bytes differ, so that every dropped frame, channel or byte
// shows; `seed` makes Blocks differ from each other.
Bytes PatternBlock(std::uint32_t seed) {
    Bytes block(BlockBytes);
    for (std::uint32_t f = 0; f < FramesPerBlock; ++f) {
        // Four bytes per frame: left low, left high, right low, right high. The multipliers 1, 3,
        // 5 and 7 keep the four bytes of a frame apart, and the seed shifts them all so
        // neighbouring Blocks differ.
        block[4 * f + 0] = static_cast<std::uint8_t>(f + seed);
        block[4 * f + 1] = static_cast<std::uint8_t>(3 * f + 1 + seed);
        block[4 * f + 2] = static_cast<std::uint8_t>(5 * f + 2 + seed);
        block[4 * f + 3] = static_cast<std::uint8_t>(7 * f + 3 + seed);
    }
    return block;
}

Bytes PatternBlocks(std::uint32_t count, std::uint32_t firstSeed) {
    Bytes bytes;
    // Block k of the result is PatternBlock(firstSeed + k), so a test can rebuild any one Block
    // from its position alone.
    for (std::uint32_t k = 0; k < count; ++k) {
        const Bytes block = PatternBlock(firstSeed + k);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

void SetSample(Bytes& block, std::uint32_t frame, int channel, std::int16_t value) {
    // Writes the sample little-endian into the 4-byte frame, left at offset 0 and right at offset
    // 2. The cast to unsigned keeps the two's-complement bits, so -1 becomes bytes FF FF.
    const auto raw = static_cast<std::uint16_t>(value);
    block[4 * frame + 2 * channel] = static_cast<std::uint8_t>(raw & 0xFF);
    block[4 * frame + 2 * channel + 1] = static_cast<std::uint8_t>(raw >> 8);
}

std::int16_t SampleAt(const Bytes& block, std::uint32_t frame, int channel) {
    const std::size_t at = 4 * frame + 2 * channel;
    // Reassembles the little-endian pair and casts back to signed, so FF FF reads as -1 again.
    return static_cast<std::int16_t>(block[at] | (block[at + 1] << 8));
}

// One row of the conversion table, written out by hand.
struct WavRow {
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t step;   // frames advanced per output frame
    std::uint32_t frames; // output frames per Block
    // Converted bytes per Block, frames × channels × bits / 8; for 11025 Hz stereo 16 bit that is
    // 1102 × 2 × 2 = 4408.
    std::uint32_t blockBytes;
    // Bytes per second for the header, rate × channels × bits / 8, e.g. 44100 × 2 × 2 = 176400.
    std::uint32_t byteRate;
    // Bytes per output frame, channels × bits / 8: 4 for stereo 16 bit, 1 for mono 8 bit.
    std::uint16_t blockAlign;
};

// What a Block becomes: the frames at the row's step, the left channel (and
// the right one for stereo), 16 bit as is, 8 bit as floor(sample / 256) + 128.
Bytes ExpectedConversion(const Bytes& block, const WavRow& row) {
    Bytes out;
    for (std::uint32_t k = 0; k < row.frames; ++k) {
        for (int channel = 0; channel < row.channels; ++channel) {
            // Output frame k comes from input frame k × step, so at step 4 only frames 0, 4, 8, …
            // are kept. Channel 0 is left, and mono rows never reach channel 1.
            const std::int16_t sample = SampleAt(block, k * row.step, channel);
            if (row.bits == 16) {
                out.push_back(static_cast<std::uint8_t>(sample & 0xFF));
                out.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
            } else {
                // Dividing by 256.0 and flooring rounds toward minus infinity, not toward zero: -1
                // gives floor(-0.0039) + 128 = 127, 0 gives 128, -32768 gives 0 and 32767 gives
                // 255.
                out.push_back(static_cast<std::uint8_t>(std::floor(sample / 256.0) + 128));
            }
        }
    }
    return out;
}

Bytes ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads in binary mode so every byte of header and data comes back untranslated.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
    // Little-endian 32-bit read; the top byte is widened to unsigned first so shifting it by 24
    // cannot land in the sign bit of a plain int.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t U16At(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string TextAt(const Bytes& bytes, std::size_t at) {
    // Chunk tags such as "RIFF" and "fmt " are four characters at fixed offsets, compared here as
    // text.
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
}

// The unnamed file that a writer is filling in `folder`, held open so that
// it can be read after the writer dropped it.
class FileBeingWritten {
public:
    explicit FileBeingWritten(const std::filesystem::path& folder) {
        // Matches a descriptor of this process whose link target begins with the folder path
        // followed by "#", the form the unnamed file's target is expected to take.
        const std::string unnamedInFolder = folder.string() + "/#";
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (!error && target.rfind(unnamedInFolder, 0) == 0) {
                // Reopens through the /proc entry so the test holds its own descriptor, keeping
                // the file readable after the writer drops its own; only the first match is taken.
                descriptor_ = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
                return;
            }
        }
    }
    ~FileBeingWritten() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    FileBeingWritten(const FileBeingWritten&) = delete;
    FileBeingWritten& operator=(const FileBeingWritten&) = delete;

    bool Found() const { return descriptor_ >= 0; }
    std::size_t Size() const {
        struct stat status {};
        // Yields 0 when fstat fails, which includes the case where nothing was found and the
        // descriptor is still -1.
        return ::fstat(descriptor_, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
    }
    Bytes Content() const {
        Bytes bytes(Size());
        const ssize_t got = ::pread(descriptor_, bytes.data(), bytes.size(), 0);
        // pread reads from offset 0 without moving any file position; a failed read leaves the
        // result empty, a short one leaves it shorter.
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }

private:
    // Stays -1 until a matching file is found; Found, Size and the destructor all test it.
    int descriptor_ = -1;
};

// A save of Blocks from..to served by one run of `source` from its start.
SaveJob OneRunJob(Stream* source, std::uint32_t from, std::uint32_t to, std::string outputPath) {
    // The single SourceRun starts at document Block `from`, holds to - from + 1 Blocks and reads
    // from byte 0 of the source; e.g. 1..10 reads ten Blocks from the stream's start.
    return {from, to, {{source, "Tovrik.raw", from, to - from + 1, 0}}, std::move(outputPath)};
}

class WavSaveTest : public testing::Test {
protected:
    // By default each look at the clock finds a message interval passed, so
    // progress is reported before every Block.
    SaveMessage Save(const SaveJob& job) {
        // Each clock call adds clockStep to `now` and returns it, so time moves only when the
        // writer looks, and a test sets the pace by changing clockStep.
        WavSave writer(format, progress, [this] { return now += clockStep; });
        return writer.WriteWavFile(job);
    }

    std::string OutputPath() const { return (folder / "out.wav").string(); }

    test::TempDir folder;
    SaveFormatSettings format;
    // Keeps the reported values in Reports; CancelAtReport and OnReport let a test act at a chosen
    // report.
    test::RecordedProgress progress;
    std::chrono::steady_clock::time_point now;
    // One full message interval per clock look is what makes every Block report under the default
    // pace.
    std::chrono::steady_clock::duration clockStep = MessageInterval;
};

class WavSaveRowTest : public WavSaveTest, public testing::WithParamInterface<WavRow> {};

TEST_P(WavSaveRowTest, TenBlocks_HeaderAndDataFollowTheRow) {
    const WavRow& row = GetParam();
    format = WavFormat(row.rate, row.channels, row.bits);
    // Ten pattern Blocks seeded 1..10, so document Block k equals PatternBlock(k).
    test::MemoryStream source(PatternBlocks(10, 1));

    ASSERT_EQ(Save(OneRunJob(&source, 1, 10, OutputPath())), std::nullopt);

    const Bytes file = ReadWholeFile(OutputPath());
    // The file must be the 44-byte header plus ten converted Blocks; e.g. 22050 Hz mono 8 bit
    // gives 44 + 10 × 2205 bytes.
    const std::uint32_t dataBytes = 10 * row.blockBytes;
    ASSERT_EQ(file.size(), 44u + dataBytes);
    EXPECT_EQ(TextAt(file, 0), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    EXPECT_EQ(U32At(file, 4), dataBytes + 36);
    EXPECT_EQ(TextAt(file, 8), "WAVE");
    EXPECT_EQ(TextAt(file, 12), "fmt ");
    // A 16-byte fmt chunk with format tag 1, uncompressed PCM.
    EXPECT_EQ(U32At(file, 16), 16u);
    EXPECT_EQ(U16At(file, 20), 1u);
    EXPECT_EQ(U16At(file, 22), row.channels);
    EXPECT_EQ(U32At(file, 24), row.rate);
    EXPECT_EQ(U32At(file, 28), row.byteRate);
    EXPECT_EQ(U16At(file, 32), row.blockAlign);
    EXPECT_EQ(U16At(file, 34), row.bits);
    EXPECT_EQ(TextAt(file, 36), "data");
    EXPECT_EQ(U32At(file, 40), dataBytes);

    Bytes expected;
    for (std::uint32_t k = 0; k < 10; ++k) {
        const Bytes converted = ExpectedConversion(PatternBlock(1 + k), row);
        expected.insert(expected.end(), converted.begin(), converted.end());
    }
    // Compares only expected.size() bytes after the header; the size assert above already ties the
    // file length to that same count.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44))
        << "converted audio differs";
}

TEST_P(WavSaveRowTest, ConvertBlockForWav_FillsExactlyTheRowsBlockBytes) {
    const WavRow& row = GetParam();
    const SaveFormatSettings format = WavFormat(row.rate, row.channels, row.bits);
    const Bytes block = PatternBlock(9);
    // One byte longer than a Block and filled with 0xEE, so any write past the returned count
    // shows, even for rows whose converted Block is a whole Block.
    Bytes out(BlockBytes + 1, 0xEE);

    EXPECT_EQ(WavBlockBytesOf(format), row.blockBytes);
    ASSERT_EQ(ConvertBlockForWav(format, block.data(), out.data()), row.blockBytes);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + row.blockBytes), ExpectedConversion(block, row));
    EXPECT_TRUE(std::all_of(out.begin() + row.blockBytes, out.end(), [](std::uint8_t b) {
        return b == 0xEE;
    })) << "wrote past the converted Block";
}

// At 11025 Hz the rows list 1102 or 1103 frames per Block by format, where the 4410 frames taken
// at 44100 Hz would give 1102.5 at step 4; each row's byte counts follow its own frame count.
INSTANTIATE_TEST_SUITE_P(EveryFormat, WavSaveRowTest,
                         testing::Values(WavRow{44100, 2, 16, 1, 4410, 17640, 176400, 4},
                                         WavRow{44100, 1, 16, 1, 4410, 8820, 88200, 2},
                                         WavRow{44100, 2, 8, 1, 4410, 8820, 88200, 2},
                                         WavRow{44100, 1, 8, 1, 4410, 4410, 44100, 1},
                                         WavRow{22050, 2, 16, 2, 2205, 8820, 88200, 4},
                                         WavRow{22050, 1, 16, 2, 2205, 4410, 44100, 2},
                                         WavRow{22050, 2, 8, 2, 2205, 4410, 44100, 2},
                                         WavRow{22050, 1, 8, 2, 2205, 2205, 22050, 1},
                                         WavRow{11025, 2, 16, 4, 1102, 4408, 44100, 4},
                                         WavRow{11025, 1, 16, 4, 1103, 2206, 22050, 2},
                                         WavRow{11025, 2, 8, 4, 1103, 2206, 22050, 2},
                                         WavRow{11025, 1, 8, 4, 1102, 1102, 11025, 1}),
                         [](const testing::TestParamInfo<WavRow>& info) {
                             // Names each instance from its row, e.g. Hz22050_Mono_8bit.
                             return "Hz" + std::to_string(info.param.rate) +
                                    (info.param.channels == 2 ? "_Stereo_" : "_Mono_") +
                                    std::to_string(info.param.bits) + "bit";
                         });

TEST(WavConversion, EightBitMonoAt11025_MapsExtremeSamplesAroundMidScale) {
    Bytes block(BlockBytes, 0);
    const std::int16_t samples[] = {-32768, -1, 0, 32767};
    for (std::uint32_t k = 0; k < 4; ++k) {
        // Samples sit at frames 0, 4, 8 and 12, the frames step 4 keeps for output frames 0 to 3.
        SetSample(block, 4 * k, 0, samples[k]);
        SetSample(block, 4 * k, 1, 1000); // the right channel is dropped
    }
    Bytes out(BlockBytes);
    ASSERT_EQ(ConvertBlockForWav(WavFormat(11025, 1, 8), block.data(), out.data()), 1102u);
    // Traced through floor(sample / 256) + 128: -32768 → 0, -1 → 127, 0 → 128, 32767 → 255.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0, 127, 128, 255}));
}

TEST(WavConversion, FormatsOutsideTheTable_HaveNoBlockSize) {
    for (const SaveFormatSettings& format :
         {WavFormat(48000, 2, 16), WavFormat(44100, 2, 24), WavFormat(44100, 3, 16),
          WavFormat(8000, 1, 8), WavFormat(22050, 0, 16)}) {
        // Each format differs from some table row in a single setting: rate, width or channel
        // count.
        EXPECT_EQ(WavBlockBytesOf(format), std::nullopt)
            << format.SamplePerSecond << " Hz " << format.BitPerSample << " bit " << format.Channels
            << " channels";
    }
}

TEST_F(WavSaveTest, CopyFormat_EqualsTheDocumentByteForByteAcrossTwoSourceFiles) {
    // 44100 Hz stereo 16 bit has the raw Block's own layout, so the saved data must equal the
    // source bytes unchanged.
    format = WavFormat(44100, 2, 16);
    const Bytes captureBytes = PatternBlocks(40, 100);
    const Bytes editBytes = PatternBlocks(3, 200);
    std::ofstream(folder / "Tovrik.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(captureBytes.data()),
               static_cast<std::streamsize>(captureBytes.size()));
    std::ofstream(folder / "Edit.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(editBytes.data()),
               static_cast<std::streamsize>(editBytes.size()));
    FileStream capture((folder / "Tovrik.raw").string(), FileStream::Mode::Read);
    FileStream edit((folder / "Edit.raw").string(), FileStream::Mode::Read);

    // Document: capture Blocks 4..40, Edit.raw Blocks 2..3, capture Block 1.
    const auto sourceBlock = [&](const Bytes& bytes, std::uint32_t block) {
        // Block numbers are 1-based, so Block b starts b - 1 Blocks into the file.
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(block - 1) * BlockBytes;
        return Bytes(start, start + BlockBytes);
    };
    Bytes expected;
    for (std::uint32_t doc = 2; doc <= 40; ++doc) {
        // Document Blocks 2..37 come from capture Blocks 5..40, 38..39 from Edit.raw Blocks 2..3,
        // and 40 from capture Block 1.
        const Bytes block = doc <= 37   ? sourceBlock(captureBytes, doc + 3)
                            : doc <= 39 ? sourceBlock(editBytes, doc - 36)
                                        : sourceBlock(captureBytes, 1);
        expected.insert(expected.end(), block.begin(), block.end());
    }

    // Saved from document Block 2 on, so the first run starts at capture Block 5.
    const std::vector<SourceRun> runs{
        {&capture, capture.path(), 2, 36, std::int64_t{4} * BlockBytes},
        {&edit, edit.path(), 38, 2, std::int64_t{1} * BlockBytes},
        {&capture, capture.path(), 40, 1, 0}};
    // Each run reads its count of Blocks from its byte offset: 4 Blocks into the capture for
    // capture Block 5, 1 Block into Edit.raw for its Block 2, and offset 0 for capture Block 1.
    const SaveJob job{2, 40, runs, OutputPath()};
    ASSERT_EQ(Save(job), std::nullopt);

    const Bytes file = ReadWholeFile(OutputPath());
    // 2..40 is 39 Blocks, each written at full size because this format converts a Block to
    // BlockBytes.
    ASSERT_EQ(file.size(), 44u + 39 * BlockBytes);
    EXPECT_EQ(U32At(file, 40), 39 * BlockBytes);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44))
        << "saved audio differs from the document";
}

TEST_F(WavSaveTest, RangePastTheDocumentsEnd_WritesOnlyWhatExistsAndTheHeaderCountsIt) {
    format = WavFormat(22050, 1, 16);
    test::MemoryStream source(PatternBlocks(6, 1));
    // The document holds 6 Blocks; the save asks for 10.
    const SaveJob job{1, 10, {{&source, "Tovrik.raw", 1, 6, 0}}, OutputPath()};
    ASSERT_EQ(Save(job), std::nullopt);

    const Bytes file = ReadWholeFile(OutputPath());
    // 22050 Hz mono 16 bit turns a Block into 4410 bytes, so six Blocks give 26460 data bytes.
    EXPECT_EQ(file.size(), 44u + 6 * 4410);
    EXPECT_EQ(U32At(file, 4), 6u * 4410 + 36);
    EXPECT_EQ(U32At(file, 40), 6u * 4410);
}

TEST_F(WavSaveTest, CancelAfterThreeBlocks_StopsThereAndLeavesNoFile) {
    format = WavFormat(44100, 2, 16);
    test::MemoryStream source(PatternBlocks(40, 1));
    // Under the default pace every Block is reported, so the third report comes before the third
    // Block and cancelling there stops the save.
    progress.CancelAtReport = 3;

    EXPECT_EQ(Save(OneRunJob(&source, 1, 40, OutputPath())), std::nullopt);

    EXPECT_EQ(progress.ReportCount(), 3);
    EXPECT_FALSE(std::filesystem::exists(OutputPath()));
}

// The writer looks at the clock once per Block; here one Block takes a
// millisecond, so messages are due every 25 Blocks while reads and writes go
// in larger runs. Cancel falls mid-run: nothing is written after it.
TEST_F(WavSaveTest, MessagesRunByTimeAndNothingIsWrittenAfterCancel) {
    format = WavFormat(44100, 2, 16);
    test::MemoryStream source(PatternBlocks(300, 1));
    clockStep = std::chrono::milliseconds(1);
    std::optional<FileBeingWritten> watched;
    std::size_t bytesAtCancel = 0;
    progress.CancelAtReport = 7;
    // At the cancelling report the test grabs the unnamed file and its size, so any growth after
    // Cancel can be measured.
    progress.OnReport = [&] {
        if (progress.ReportCount() == progress.CancelAtReport) {
            watched.emplace(folder.path());
            bytesAtCancel = watched->Size();
        }
    };

    EXPECT_EQ(Save(OneRunJob(&source, 1, 300, OutputPath())), std::nullopt);

    EXPECT_FALSE(std::filesystem::exists(OutputPath()));
    EXPECT_EQ(progress.ReportCount(), 7);
    ASSERT_TRUE(watched && watched->Found());
    // Integer division lets the file grow by less than one Block; only a whole Block written after
    // the cancelling report fails this.
    EXPECT_EQ((watched->Size() - bytesAtCancel) / BlockBytes, 0u) << "Blocks written after Cancel";
    std::vector<float> expected;
    for (int run = 0; run < 7; ++run)
        expected.push_back(static_cast<float>(25.0 * run * 100.0 / 299.0));
    EXPECT_EQ(progress.Reports, expected);
}

TEST_F(WavSaveTest, ProgressIsSetBeforeEachBlocksMessages) {
    struct Case {
        std::uint32_t from, to;
        std::vector<float> expected;
    };
    // Progress is (Block - from) × 100 / (to - from): 1..5 gives 0, 25, 50, 75, 100, and a single
    // Block is reported as complete at once.
    const Case cases[] = {
        {5, 6, {0, 100}},
        {7, 7, {100}}, // a single Block is all of the save
        {1, 5, {0, 25, 50, 75, 100}},
    };
    format = WavFormat(11025, 1, 8);
    test::MemoryStream source(PatternBlocks(10, 1));
    for (const Case& c : cases) {
        progress.Reports.clear();
        // An offset of from - 1 Blocks starts the run at source Block `from`; every case
        // overwrites the same output file.
        const SaveJob job{c.from,
                          c.to,
                          {{&source, "Tovrik.raw", c.from, c.to - c.from + 1,
                            std::int64_t{c.from - 1} * BlockBytes}},
                          OutputPath()};
        ASSERT_EQ(Save(job), std::nullopt);
        EXPECT_EQ(progress.Reports, c.expected) << c.from << ".." << c.to;
    }
}

TEST(WavEstimate, ReachesTheLimitAtFourGigabytesOfWholeSeconds) {
    struct Case {
        SaveFormatSettings format;
        std::uint32_t from, to;
        bool reachesLimit;
    };
    // Each pair straddles WavSizeLimit by one Block: the larger end reaches it, the smaller stays
    // under.
    const Case cases[] = {
        {WavFormat(44100, 2, 16), 1, 243481, true},
        {WavFormat(44100, 2, 16), 1, 243480, false},
        {WavFormat(22050, 1, 8), 1, 1947841, true},
        {WavFormat(22050, 1, 8), 1, 1947840, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateWavSize(c.format, c.from, c.to) >= WavSizeLimit, c.reachesLimit)
            << c.format.SamplePerSecond << " Hz, " << c.from << ".." << c.to;
    // Blocks 3..42 are 40 Blocks, yet the expectation counts 3 seconds at 44100 bytes per second
    // plus the 44-byte header, fewer than the 4 seconds those Blocks hold.
    EXPECT_EQ(EstimateWavSize(WavFormat(11025, 2, 16), 3, 42), 3u * 44100 + 44);
}

TEST_F(WavSaveTest, DataBeyondThirtyTwoBitSizesUnderTheEstimate_IsRefusedUntouched) {
    format = WavFormat(44100, 2, 16);
    // Whole seconds keep the estimate below the limit; the Blocks do not fit.
    ASSERT_LT(EstimateWavSize(format, 1, 243480), WavSizeLimit);
    // Sized as 243480 Blocks; at 17640 converted bytes each that is 4294987200 bytes, beyond a
    // 32-bit size field, while the estimate above stays under the limit.
    const auto source = test::MemoryStream::WithoutData(std::int64_t{243480} * BlockBytes);

    EXPECT_EQ(Save(OneRunJob(source.get(), 1, 243480, OutputPath())), "File size is more 4GB!");
    // A refusal leaves nothing at the output path.
    EXPECT_FALSE(std::filesystem::exists(OutputPath()));
}

TEST_F(WavSaveTest, UnreadableSource_NamesItAndLeavesNoFile) {
    format = WavFormat(22050, 2, 16);
    // 39 and a half Blocks behind a run of 40: the save fails near its end,
    // after most of the audio has been written.
    Bytes shortBytes = PatternBlocks(40, 1);
    // Cutting half a Block leaves Blocks 1..39 whole and Block 40 partial, so the read fails only
    // on the last Block.
    shortBytes.resize(shortBytes.size() - BlockBytes / 2);
    test::MemoryStream shortSource(shortBytes);
    struct Case {
        const char* name;
        Stream* source;
        std::string expectedText;
    };
    const Case cases[] = {
        {"short", &shortSource, "the file ends inside Block 40"},
        {"not open", nullptr, "not open"},
    };
    for (const Case& c : cases) {
        // The run carries the name "/work/Edit.raw", which the message must quote; the null stream
        // gives the "not open" case.
        const SaveJob job{1, 40, {{c.source, "/work/Edit.raw", 1, 40, 0}}, OutputPath()};
        const SaveMessage message = Save(job);
        ASSERT_TRUE(message.has_value()) << c.name;
        EXPECT_THAT(*message, HasSubstr("\"/work/Edit.raw\"")) << c.name;
        EXPECT_THAT(*message, HasSubstr(c.expectedText)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(OutputPath())) << c.name;
    }
}

// The copy format is copied file to file by the kernel: a file that ends
// inside a Block still fails with that Block's number, and the Blocks before
// it are in the file up to the failure.
TEST_F(WavSaveTest, CopyFormatFromAFileEndingInsideABlock_NamesTheBlockAndLeavesNoFile) {
    format = WavFormat(44100, 2, 16);
    Bytes shortBytes = PatternBlocks(100, 1);
    // 99 whole Blocks plus half of Block 100.
    shortBytes.resize(shortBytes.size() - BlockBytes / 2);
    std::ofstream(folder / "Edit.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(shortBytes.data()),
               static_cast<std::streamsize>(shortBytes.size()));
    FileStream edit((folder / "Edit.raw").string(), FileStream::Mode::Read);
    std::optional<FileBeingWritten> watched;
    // Grabs the unnamed file at the first report, before the failure drops it, so its content can
    // still be read afterwards.
    progress.OnReport = [&] {
        if (!watched)
            watched.emplace(folder.path());
    };

    const SaveMessage message = Save(OneRunJob(&edit, 1, 100, OutputPath()));

    ASSERT_TRUE(message.has_value());
    EXPECT_THAT(*message, HasSubstr("the file ends inside Block 100"));
    EXPECT_FALSE(std::filesystem::exists(OutputPath()));
    ASSERT_TRUE(watched && watched->Found());
    const Bytes written = watched->Content();
    // Needs only 64 of the 99 whole Blocks to have reached the file before the failure, not all of
    // them.
    ASSERT_GE(written.size(), 44u + 64 * BlockBytes);
    // Compares from the header's end to the file's end against the start of the source, so
    // whatever data was written must be an unchanged prefix of Edit.raw.
    EXPECT_TRUE(std::equal(written.begin() + 44, written.end(), shortBytes.begin()))
        << "the Blocks before the failure differ from the source";
}

TEST_F(WavSaveTest, OutputInAMissingFolder_NamesTheFile) {
    format = WavFormat(44100, 2, 16);
    test::MemoryStream source(PatternBlocks(2, 1));
    // The subfolder is never created, so opening the output fails.
    const std::string path = (folder / "missing" / "out.wav").string();

    const SaveMessage message = Save(OneRunJob(&source, 1, 2, path));

    ASSERT_TRUE(message.has_value());
    EXPECT_THAT(*message, HasSubstr(path));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // No report, so the failure comes before progress on any Block.
    EXPECT_EQ(progress.ReportCount(), 0);
}

TEST_F(WavSaveTest, FormatOutsideTheTable_IsRefusedWithoutCreatingTheFile) {
    // 48000 Hz is in no table row; the message must spell out the refused rate, width and channel
    // count.
    format = WavFormat(48000, 2, 8);
    test::MemoryStream source(PatternBlocks(2, 1));

    const SaveMessage message = Save(OneRunJob(&source, 1, 2, OutputPath()));

    ASSERT_TRUE(message.has_value());
    EXPECT_THAT(*message, HasSubstr("48000 Hz, 8 bit, 2 channels"));
    EXPECT_FALSE(std::filesystem::exists(OutputPath()));
}

} // namespace
} // namespace tovrik
