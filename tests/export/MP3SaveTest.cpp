// Tests of the MP3 writer on the fake encoder library and on the real one.

#include "recorder/export/MP3Save.h"

#include "recorder/core/InstallLayout.h"
#include "recorder/platform/SharedLibrary.h"
#include "tests/export/RecordedProgress.h"
#include "tests/export/fake_lame_enc/FakeEncoder.h"
#include "tests/support/CountingStream.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrik {
namespace {

using test::FakeEncoder;
using test::MemoryStream;
using test::TempDir;

using Bytes = std::vector<std::uint8_t>;

Bytes FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// True when the library is still loaded in this process.
bool IsLoaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Audio whose 16-bit values run first, first + step, ... so that every
// value tells where it came from.
Bytes RampAudio(std::uint32_t blocks, std::int16_t first, std::int16_t step) {
    Bytes audio(static_cast<std::size_t>(blocks) * BlockBytes);
    for (std::size_t index = 0; index < audio.size() / 2; ++index) {
        const auto value = static_cast<std::uint16_t>(first + step * static_cast<int>(index));
        audio[2 * index] = static_cast<std::uint8_t>(value);
        audio[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return audio;
}

Bytes Slice(const Bytes& audio, std::uint32_t firstBlock, std::uint32_t blocks) {
    const auto begin = audio.begin() + static_cast<std::ptrdiff_t>(firstBlock) * BlockBytes;
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(blocks) * BlockBytes);
}

Bytes BytesOf(const std::vector<std::int16_t>& values) {
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The file the fake encoder makes of these chunks: per chunk its value
// count and bytes, then the flush bytes.
Bytes FakeOutputOf(const std::vector<std::vector<std::int16_t>>& chunks) {
    Bytes output;
    for (const auto& chunk : chunks) {
        const auto count = static_cast<std::uint32_t>(chunk.size());
        for (int byte = 0; byte < 4; ++byte)
            output.push_back(static_cast<std::uint8_t>(count >> (8 * byte)));
        const Bytes bytes = BytesOf(chunk);
        output.insert(output.end(), bytes.begin(), bytes.end());
    }
    output.insert(output.end(), test::FakeFlushBytes, test::FakeFlushBytes + test::FakeFlushSize);
    return output;
}

// The writer on the fake encoder library. The fixture holds the library
// loaded itself, so the fake's record outlives the writer's release.
class MP3SaveWithFakeEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library->isLoaded()) << FAKE_LAME_ENC;
        const auto fakeEncoderFunction =
            library->function<test::FakeEncoderFunction>("fakeEncoder");
        ASSERT_NE(fakeEncoderFunction, nullptr);
        fake = fakeEncoderFunction();
        *fake = FakeEncoder{};
        progress = test::RecordedProgress{};
    }

    // By default each look at the clock finds a message interval passed, so
    // progress is reported before every chunk.
    SaveMessage Save(const SaveJob& job, std::vector<std::string> paths = {FAKE_LAME_ENC}) {
        MP3Save writer(format, std::move(paths), progress, [this] { return now += clockStep; });
        return writer.WriteMp3File(job);
    }

    // Drops the fixture's own hold on the fake; true when the writer left it
    // loaded. The fake's record is gone afterwards.
    bool FakeLoadedAfterFixtureLetsGo() {
        fake = nullptr;
        library.reset();
        return IsLoaded(FAKE_LAME_ENC);
    }

    std::optional<SharedLibrary> library{std::in_place, std::vector<std::string>{FAKE_LAME_ENC}};
    FakeEncoder* fake = nullptr;
    SaveFormatSettings format;
    test::RecordedProgress progress;
    TempDir dir;
    std::chrono::steady_clock::time_point now;
    std::chrono::steady_clock::duration clockStep = MessageInterval;
};

struct RecordCase {
    const char* name;
    SaveFormatSettings format;
    std::vector<std::pair<std::size_t, std::int32_t>> fields; // offset and value
};

SaveFormatSettings FormatWith(void (*change)(SaveFormatSettings&)) {
    SaveFormatSettings format;
    change(format);
    return format;
}

// The record as published: the fixed fields (the VBR header asked for: the
// info tag frame), the quality word and zero elsewhere, with the case's
// fields over them.
Bytes ExpectedRecord(const std::vector<std::pair<std::size_t, std::int32_t>>& fields) {
    Bytes record(331, 0);
    auto put = [&record](std::size_t offset, std::int32_t value) {
        for (int byte = 0; byte < 4; ++byte)
            record[offset + byte] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * byte));
    };
    put(0, 256);
    put(4, 1);
    put(8, 331);
    put(12, 44100);
    put(32, -1);
    put(36, 1);
    put(64, -1);
    put(84, -1);
    record[92] = 0x02;
    record[93] = 0xFD;
    for (const auto& [offset, value] : fields)
        put(offset, value);
    return record;
}

TEST_F(MP3SaveWithFakeEncoder, EncoderReceivesTheRecordOfTheSaveFormatByteForByte) {
    const RecordCase cases[] = {
        {"CbrStereoDefaults", SaveFormatSettings{}, {{20, 0}, {24, 128}, {28, 320}}},
        {"VbrCarriesMinimumAndMaximum",
         FormatWith([](SaveFormatSettings& f) {
             f.Mode = 1;
             f.BitRate = 192;
             f.VBR = true;
             f.MinBitRate = 64;
             f.MaxBitRate = 256;
             f.VBRQuality = 4;
         }),
         {{20, 1}, {24, 64}, {28, 256}, {68, -1}, {72, 4}}},
        {"CbrStillCarriesMaximum",
         FormatWith([](SaveFormatSettings& f) {
             f.Mode = 3;
             f.BitRate = 96;
             f.MinBitRate = 40;
             f.MaxBitRate = 160;
             f.VBRQuality = 7;
         }),
         {{20, 3}, {24, 96}, {28, 160}, {72, 7}}},
        {"CopyrightOnly",
         FormatWith([](SaveFormatSettings& f) { f.Copyright = true; }),
         {{24, 128}, {28, 320}, {56, -1}}},
        {"OriginalOnly",
         FormatWith([](SaveFormatSettings& f) { f.Original = true; }),
         {{24, 128}, {28, 320}, {60, -1}}},
        {"PrivateOnly",
         FormatWith([](SaveFormatSettings& f) { f.Private = true; }),
         {{24, 128}, {28, 320}, {48, -1}}},
    };
    for (const RecordCase& recordCase : cases) {
        SCOPED_TRACE(recordCase.name);
        *fake = FakeEncoder{};
        format = recordCase.format;
        const std::filesystem::path output = dir / (std::string(recordCase.name) + ".mp3");

        EXPECT_EQ(Save({1, 1, {}, output.string()}), std::nullopt);

        ASSERT_EQ(fake->configs.size(), 1u);
        Bytes received(sizeof(EncoderConfig));
        std::memcpy(received.data(), &fake->configs[0], received.size());
        EXPECT_EQ(received, ExpectedRecord(recordCase.fields));
    }
}

TEST_F(MP3SaveWithFakeEncoder,
       RangeOverThreeRuns_ReachesEncoderBackToBackInChunksThatStayInTheirRun) {
    fake->samplesPerChunk = 3000; // 6000 bytes: a Block is two chunks and 5640 bytes
    MemoryStream capture(RampAudio(10, 1, 3));
    MemoryStream edit(RampAudio(4, -2, -5));
    const SaveJob job{21,
                      26,
                      {{&capture, "Tovrik.raw", 21, 3, 2 * BlockBytes},
                       {&edit, "Edit.raw", 24, 2, 1 * BlockBytes},
                       {&capture, "Tovrik.raw", 26, 1, 0}},
                      (dir / "three runs.mp3").string()};
    std::ofstream(job.OutputPath) << std::string(300000, 'x'); // an older, longer file
    EXPECT_EQ(Save(job), std::nullopt);

    Bytes expectedAudio = Slice(capture.bytes(), 2, 3);
    for (const Bytes& run : {Slice(edit.bytes(), 1, 2), Slice(capture.bytes(), 0, 1)})
        expectedAudio.insert(expectedAudio.end(), run.begin(), run.end());
    Bytes handedOver;
    std::vector<std::size_t> chunkBytes;
    for (const auto& chunk : fake->chunks) {
        const Bytes bytes = BytesOf(chunk);
        handedOver.insert(handedOver.end(), bytes.begin(), bytes.end());
        chunkBytes.push_back(bytes.size());
    }
    EXPECT_EQ(handedOver, expectedAudio);
    // Runs of 52920, 35280 and 17640 bytes, each cut in 6000-byte chunks.
    const std::vector<std::size_t> expectedChunks = {6000, 6000, 6000, 6000, 6000, 6000,
                                                     6000, 6000, 4920, 6000, 6000, 6000,
                                                     6000, 6000, 5280, 6000, 6000, 5640};
    EXPECT_EQ(chunkBytes, expectedChunks);
    EXPECT_EQ(FileBytes(job.OutputPath), FakeOutputOf(fake->chunks));
    EXPECT_EQ(fake->flushes, 1);
    EXPECT_EQ(fake->closes, 1);

    // Before each chunk: the bytes handed over so far out of the range's six Blocks.
    const std::vector<float>& reports = progress.Reports;
    ASSERT_EQ(reports.size(), expectedChunks.size());
    std::size_t before = 0;
    for (std::size_t index = 0; index < reports.size(); ++index) {
        EXPECT_FLOAT_EQ(reports[index], static_cast<float>(before * 100.0 / (6.0 * BlockBytes)))
            << "chunk " << index;
        before += expectedChunks[index];
    }
    EXPECT_EQ(reports.front(), 0.0f);
    EXPECT_LT(reports.back(), 100.0f);
}

enum class Fault { None, OutputFolderMissing, SourceNotOpen, SourceEndsEarly };

struct OutcomeCase {
    const char* name;
    std::uint32_t initResult;
    std::uint32_t deinitResult;
    int cancelAtCall; // the progress report with which Cancel comes; 0 for none
    Fault fault;
    std::optional<std::string> message; // "%OUT%" stands for the output path
    bool fileKept;
    std::size_t chunks;
    int flushes;
    int closes;
};

// Every way a save ends: its message, whether the file stays, how far the
// encoder got, that its stream is closed once it was opened, and that the
// library is released.
TEST_F(MP3SaveWithFakeEncoder, EverySaveEnding_GivesItsMessageKeepsOrDeletesTheFileAndReleasesAll) {
    const OutcomeCase cases[] = {
        {"Completed", 0, 0, 0, Fault::None, std::nullopt, true, 9, 1, 1},
        {"InitRefused", 7, 0, 0, Fault::None, "BE_ERR code-7", false, 0, 0, 0},
        {"FlushRefused", 0, 5, 0, Fault::None, "BE_ERR code-5", false, 9, 1, 1},
        {"CancelAtThirdChunk", 0, 0, 3, Fault::None, std::nullopt, false, 3, 0, 1},
        {"CancelAtLastChunk", 0, 0, 9, Fault::None, std::nullopt, false, 9, 0, 1},
        {"CancelWithFlushRefusable", 0, 5, 3, Fault::None, std::nullopt, false, 3, 0, 1},
        {"OutputCannotBeCreated", 0, 0, 0, Fault::OutputFolderMissing,
         "Cannot create file \"%OUT%\": No such file or directory", false, 0, 0, 1},
        {"SourceNotOpen", 0, 0, 0, Fault::SourceNotOpen,
         "Cannot read \"Edit.raw\": the file is not open", false, 6, 0, 1},
        {"SourceEndsEarly", 0, 0, 0, Fault::SourceEndsEarly,
         "Read error in \"Edit.raw\": the file ends inside Block 2", false, 8, 0, 1},
    };
    for (const OutcomeCase& outcome : cases) {
        SCOPED_TRACE(outcome.name);
        library.emplace(std::vector<std::string>{FAKE_LAME_ENC});
        SetUp();
        if (HasFatalFailure())
            return;
        fake->initResult = outcome.initResult;
        fake->deinitResult = outcome.deinitResult;
        fake->samplesPerChunk = 3000;
        progress.CancelAtReport = outcome.cancelAtCall;
        MemoryStream capture(RampAudio(2, 5, 1));
        MemoryStream edit(RampAudio(1, 9, 2));
        SaveJob job{1,
                    3,
                    {{&capture, "Tovrik.raw", 1, 2, 0}, {&edit, "Edit.raw", 3, 1, 0}},
                    (dir / (std::string(outcome.name) + ".mp3")).string()};
        if (outcome.fault == Fault::OutputFolderMissing)
            job.OutputPath = (dir / "missing" / "out.mp3").string();
        if (outcome.fault == Fault::SourceNotOpen)
            job.Runs[1].Source = nullptr;
        if (outcome.fault == Fault::SourceEndsEarly)
            job.Runs[1].Blocks = 2;

        std::optional<std::string> expectedMessage = outcome.message;
        if (expectedMessage) {
            if (const auto at = expectedMessage->find("%OUT%"); at != std::string::npos)
                expectedMessage->replace(at, 5, job.OutputPath);
        }
        EXPECT_EQ(Save(job), expectedMessage);

        EXPECT_EQ(std::filesystem::exists(job.OutputPath), outcome.fileKept);
        if (outcome.fileKept) {
            EXPECT_EQ(FileBytes(job.OutputPath), FakeOutputOf(fake->chunks));
        }
        EXPECT_EQ(fake->configs.size(), 1u);
        EXPECT_EQ(fake->chunks.size(), outcome.chunks);
        EXPECT_EQ(fake->flushes, outcome.flushes);
        EXPECT_EQ(fake->closes, outcome.closes);
        EXPECT_EQ(fake->misuses, 0);
        EXPECT_FALSE(FakeLoadedAfterFixtureLetsGo());
    }
}

// The writer looks at the clock once per chunk; here one chunk takes a
// millisecond, so messages are due every 25 chunks. Cancel comes with the
// second report: the chunk in hand is encoded, no chunk after it.
TEST_F(MP3SaveWithFakeEncoder, MessagesRunByTimeAndNoChunkIsEncodedAfterCancel) {
    fake->samplesPerChunk = 3000; // 6000 bytes
    clockStep = std::chrono::milliseconds(1);
    progress.CancelAtReport = 2;
    MemoryStream capture(RampAudio(20, 1, 1));
    const SaveJob job{1, 20, {{&capture, "Tovrik.raw", 1, 20, 0}}, (dir / "out.mp3").string()};

    EXPECT_EQ(Save(job), std::nullopt);

    const std::vector<float> expected = {
        0.0f, static_cast<float>(25.0 * 6000 / (20.0 * BlockBytes) * 100.0)};
    EXPECT_EQ(progress.Reports, expected);
    EXPECT_EQ(fake->chunks.size(), 26u) << "chunks encoded";
    EXPECT_EQ(fake->flushes, 0);
    EXPECT_EQ(fake->closes, 1);
    EXPECT_FALSE(std::filesystem::exists(job.OutputPath));
}

// Once the stream is flushed, the info tag the encoder gives goes over the
// file's first bytes and nothing else changes; a refused tag fails the save
// like a refused flush, with the code.
TEST_F(MP3SaveWithFakeEncoder, InfoTagGoesOverTheFirstBytesOnceTheStreamIsFlushed) {
    const struct {
        const char* name;
        Bytes tag;
        std::uint32_t result;
        SaveMessage message;
    } cases[] = {
        {"Given", {'T', 'A', 'G', 0, 0xFF, 7}, EncoderOk, std::nullopt},
        {"None", {}, EncoderOk, std::nullopt},
        {"Refused", {'T', 'A', 'G'}, 6, "BE_ERR code-6"},
    };
    for (const auto& tagCase : cases) {
        SCOPED_TRACE(tagCase.name);
        *fake = FakeEncoder{};
        fake->samplesPerChunk = 3000;
        fake->tag = tagCase.tag;
        fake->tagResult = tagCase.result;
        MemoryStream capture(RampAudio(2, 5, 1));
        const SaveJob job{1,
                          2,
                          {{&capture, "Tovrik.raw", 1, 2, 0}},
                          (dir / (std::string(tagCase.name) + ".mp3")).string()};

        EXPECT_EQ(Save(job), tagCase.message);

        Bytes expected = FakeOutputOf(fake->chunks);
        std::copy(tagCase.tag.begin(), tagCase.tag.end(), expected.begin());
        if (tagCase.message)
            EXPECT_FALSE(std::filesystem::exists(job.OutputPath));
        else
            EXPECT_EQ(FileBytes(job.OutputPath), expected);
        EXPECT_EQ(fake->flushes, 1);
        EXPECT_EQ(fake->tagCalls, 1);
        EXPECT_EQ(fake->closes, 1);
    }
}

TEST_F(MP3SaveWithFakeEncoder, NoUsableLibrary_SaysLameEncDidNotFoundAndCreatesNoFile) {
    const std::string missing = (dir / "liblame_enc.so").string();
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"NoPathLoads", {missing, "liblame_enc_of_nobody.so"}},
        {"LibraryWithoutFlushEntryPoint", {FAKE_LAME_ENC_WITHOUT_DEINIT, FAKE_LAME_ENC}},
    };
    for (const auto& [name, paths] : cases) {
        SCOPED_TRACE(name);
        const std::string output = (dir / (std::string(name) + ".mp3")).string();

        EXPECT_EQ(Save({1, 1, {}, output}, paths), "Lame_enc.dll did not found");

        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_TRUE(fake->configs.empty());
    }
    EXPECT_FALSE(IsLoaded(FAKE_LAME_ENC_WITHOUT_DEINIT));
}

// Counts the library gives that the writer must not trust, and what the
// save then says. Each save ends with its message, no file, and the
// encoder's stream closed.
struct UntrustedCountCase {
    const char* name;
    void (*arrange)(FakeEncoder&);
    const char* message; // nullptr: the save succeeds
};

class MP3SaveUntrustedCountTest : public MP3SaveWithFakeEncoder,
                                  public ::testing::WithParamInterface<UntrustedCountCase> {};

TEST_P(MP3SaveUntrustedCountTest, EndsTheSaveWithAMessageAndNoFile) {
    const UntrustedCountCase& c = GetParam();
    fake->samplesPerChunk = 3000;
    c.arrange(*fake);
    // A save that never moves on is cancelled here instead of running for
    // ever; the test then fails on the missing message.
    progress.CancelAtReport = 1000;
    MemoryStream capture(RampAudio(2, 5, 1));
    const SaveJob job{1, 2, {{&capture, "Tovrik.raw", 1, 2, 0}}, (dir / "out.mp3").string()};

    const SaveMessage message = Save(job);

    if (c.message) {
        EXPECT_EQ(message, std::optional<std::string>(c.message));
        EXPECT_FALSE(std::filesystem::exists(job.OutputPath));
    } else {
        EXPECT_EQ(message, std::nullopt);
        EXPECT_TRUE(std::filesystem::exists(job.OutputPath));
    }
    EXPECT_EQ(fake->closes, 1);
    EXPECT_EQ(fake->misuses, 0);
    EXPECT_FALSE(FakeLoadedAfterFixtureLetsGo());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MP3SaveUntrustedCountTest,
    ::testing::Values(
        UntrustedCountCase{"ChunksOfNoValues", [](FakeEncoder& f) { f.samplesPerChunk = 0; },
                           "The MP3 encoder library asked for chunks of 0 values; it cannot "
                           "be used."},
        UntrustedCountCase{"ChunksAboveTheBound",
                           [](FakeEncoder& f) { f.samplesPerChunk = (1u << 20) + 2; },
                           "The MP3 encoder library asked for chunks of 1048578 values; it "
                           "cannot be used."},
        UntrustedCountCase{"OutputBufferAboveTheBound",
                           [](FakeEncoder& f) { f.outputBufferSize = (16u << 20) + 1; },
                           "The MP3 encoder library asked for an output buffer of 16777217 "
                           "bytes; it cannot be used."},
        UntrustedCountCase{"ChunkOutputOneByteBeyondTheBuffer",
                           [](FakeEncoder& f) { f.overstatedChunkBytes = 1; },
                           "The MP3 encoder library reported 6005 bytes of output for a buffer "
                           "of 6004 bytes; the save was stopped."},
        UntrustedCountCase{"ChunkOutputBeyondTheBufferWithACode",
                           [](FakeEncoder& f) {
                               f.overstatedChunkBytes = 1u << 20;
                               f.encodeResult = 9;
                           },
                           "BE_ERR code-9"},
        UntrustedCountCase{"FlushOutputBeyondTheBuffer",
                           [](FakeEncoder& f) { f.overstatedFlushBytes = 6000; },
                           "The MP3 encoder library reported 6005 bytes of output for a buffer "
                           "of 6004 bytes; the save was stopped."},
        UntrustedCountCase{"FlushOutputFillingTheBuffer",
                           [](FakeEncoder& f) { f.overstatedFlushBytes = 5999; }, nullptr},
        UntrustedCountCase{"TagBeyondTheBuffer",
                           [](FakeEncoder& f) { f.overstatedTagBytes = 6005; },
                           "The MP3 encoder library reported 6005 bytes of output for a buffer "
                           "of 6004 bytes; the save was stopped."},
        // The file holds 35309 bytes: a tag as long rewrites them, one
        // byte more would write past the audio.
        UntrustedCountCase{"TagAsLongAsTheFile",
                           [](FakeEncoder& f) {
                               f.outputBufferSize = 40000;
                               f.overstatedTagBytes = 35309;
                           },
                           nullptr},
        UntrustedCountCase{"TagLongerThanTheFile",
                           [](FakeEncoder& f) {
                               f.outputBufferSize = 40000;
                               f.overstatedTagBytes = 35310;
                           },
                           "The MP3 encoder library reported 35310 bytes of output for a buffer "
                           "of 35309 bytes; the save was stopped."}),
    [](const auto& info) { return std::string(info.param.name); });

// Broken copies of a working library in the place of the encoder library:
// each is refused before the loader sees it, and the program goes on.
struct BrokenLibraryCase {
    const char* name;
    void (*damage)(Bytes&);
};

void PutHalfWord(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

class MP3SaveBrokenLibraryTest : public MP3SaveWithFakeEncoder,
                                 public ::testing::WithParamInterface<BrokenLibraryCase> {};

TEST_P(MP3SaveBrokenLibraryTest, SaysLameEncDidNotFoundAndGoesOn) {
    const std::string broken = (dir / "liblame_enc.so").string();
    Bytes library = FileBytes(FAKE_LAME_ENC);
    GetParam().damage(library);
    std::ofstream(broken, std::ios::binary)
        .write(reinterpret_cast<const char*>(library.data()),
               static_cast<std::streamsize>(library.size()));
    const std::string output = (dir / "out.mp3").string();

    EXPECT_EQ(Save({1, 1, {}, output}, {broken}), "Lame_enc.dll did not found");
    EXPECT_FALSE(std::filesystem::exists(output));

    // The next path that is sound is still used.
    EXPECT_EQ(Save({1, 1, {}, output}, {broken, FAKE_LAME_ENC}), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, MP3SaveBrokenLibraryTest,
    ::testing::Values(BrokenLibraryCase{"Empty", [](Bytes& b) { b.clear(); }},
                      BrokenLibraryCase{"HeaderOnly", [](Bytes& b) { b.resize(64); }},
                      BrokenLibraryCase{"FirstPage", [](Bytes& b) { b.resize(4096); }},
                      BrokenLibraryCase{"TruncatedInTheMiddle",
                                        [](Bytes& b) { b.resize(b.size() / 2); }},
                      BrokenLibraryCase{"NotElf", [](Bytes& b) { b.assign(1000, 'x'); }},
                      BrokenLibraryCase{"OtherMachine", [](Bytes& b) { PutHalfWord(b, 18, 22); }},
                      BrokenLibraryCase{"ThirtyTwoBit", [](Bytes& b) { b[4] = 1; }},
                      BrokenLibraryCase{"BigEndian", [](Bytes& b) { b[5] = 2; }},
                      BrokenLibraryCase{"Executable", [](Bytes& b) { PutHalfWord(b, 16, 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MP3SaveWithFakeEncoder, PipeOrFolderNamedAsTheLibrary_SaysLameEncDidNotFound) {
    const std::string pipe = (dir / "pipe" / "liblame_enc.so").string();
    const std::string folder = (dir / "folder" / "liblame_enc.so").string();
    std::filesystem::create_directories(dir / "pipe");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string output = (dir / "out.mp3").string();

    EXPECT_EQ(Save({1, 1, {}, output}, {pipe, folder}), "Lame_enc.dll did not found");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(MP3SaveWithFakeEncoder, FirstPathThatLoadsIsUsed) {
    const std::string output = (dir / "out.mp3").string();

    EXPECT_EQ(Save({1, 1, {}, output}, {(dir / "liblame_enc.so").string(), FAKE_LAME_ENC}),
              std::nullopt);

    EXPECT_EQ(fake->configs.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(output));
}

struct Tone {
    double frequency;
    double amplitude;
};

// A document of two tones, left and right, 44100 Hz stereo.
Bytes ToneAudio(std::uint32_t blocks, Tone left, Tone right) {
    Bytes audio(static_cast<std::size_t>(blocks) * BlockBytes);
    for (std::size_t frame = 0; frame < audio.size() / 4; ++frame) {
        const double seconds = static_cast<double>(frame) / 44100.0;
        std::size_t at = 4 * frame;
        for (const Tone& tone : {left, right}) {
            const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(
                tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * seconds))));
            audio[at++] = static_cast<std::uint8_t>(value);
            audio[at++] = static_cast<std::uint8_t>(value >> 8);
        }
    }
    return audio;
}

// The tone of one channel of decoded audio, measured away from its ends:
// the frequency from the rising zero crossings, the amplitude from the RMS.
Tone MeasuredTone(const test::DecodedMp3& decoded, int channel) {
    const std::size_t first = 4410;
    const std::size_t last = decoded.frames() - 4410;
    int crossings = 0;
    double squares = 0.0;
    for (std::size_t frame = first; frame < last; ++frame) {
        const auto previous = decoded.samples[(frame - 1) * decoded.channels + channel];
        const auto value = decoded.samples[frame * decoded.channels + channel];
        crossings += previous < 0 && value >= 0;
        squares += static_cast<double>(value) * value;
    }
    const double frames = static_cast<double>(last - first);
    return {crossings * 44100.0 / frames, std::sqrt(squares / frames) * std::sqrt(2.0)};
}

struct RealEncoderCase {
    const char* name;
    SaveFormatSettings format;
    std::vector<Tone> expected; // per decoded channel
    std::optional<std::size_t> fileBytes;
};

// Two seconds of tones saved through the encoder library decode back, in
// libmpg123 and in ffmpeg, to exactly the document's length (the info tag
// gives the encoder's delay and padding), with the channels asked for, and
// each tone's frequency and level (within 10%: the encoder itself takes up
// to 5% off a tone's level); ffprobe gives a VBR file its true duration.
TEST(MP3SaveWithEncoderLibrary, SavedTonesDecodeBackWithLengthFrequencyAndLevel) {
    const Tone left{1000.0, 10000.0};
    const Tone right{1500.0, 5000.0};
    const RealEncoderCase cases[] = {
        {"Cbr128Stereo", SaveFormatSettings{}, {left, right}, 2 * 128000 / 8},
        {"VbrJointStereo",
         FormatWith([](SaveFormatSettings& f) {
             f.Mode = 1;
             f.VBR = true;
             f.MinBitRate = 32;
             f.MaxBitRate = 320;
             f.VBRQuality = 2;
         }),
         {left, right},
         std::nullopt},
        {"Cbr96Mono",
         FormatWith([](SaveFormatSettings& f) {
             f.Mode = 3;
             f.BitRate = 96;
         }),
         {{1000.0, 7500.0}},
         2 * 96000 / 8},
    };
    constexpr std::uint32_t blocks = 20;
    const std::size_t documentFrames = blocks * FramesPerBlock;
    TempDir dir;
    for (const RealEncoderCase& realCase : cases) {
        SCOPED_TRACE(realCase.name);
        // Mono gets both channels alike, so its downmix is the same tone.
        const bool mono = realCase.expected.size() == 1;
        MemoryStream source(ToneAudio(blocks, mono ? realCase.expected[0] : left,
                                      mono ? realCase.expected[0] : right));
        const SaveJob job{
            1,
            blocks,
            {{&source, "Tovrik.raw", 1, 12, 0}, {&source, "Tovrik.raw", 13, 8, 12 * BlockBytes}},
            (dir / (std::string(realCase.name) + ".mp3")).string()};
        test::RecordedProgress progress;

        EXPECT_EQ(MP3Save(realCase.format, {LAME_ENC}, progress).WriteMp3File(job), std::nullopt);

        const test::DecodedMp3 decoded = test::DecodeMp3File(job.OutputPath);
        EXPECT_EQ(decoded.rate, 44100);
        ASSERT_EQ(decoded.channels, static_cast<int>(realCase.expected.size()));
        EXPECT_EQ(decoded.frames(), documentFrames);
        EXPECT_EQ(test::FfmpegDecodedFrames(job.OutputPath), documentFrames);
        if (realCase.format.VBR) {
            EXPECT_NEAR(test::FfprobeSeconds(job.OutputPath), documentFrames / 44100.0,
                        1152 / 44100.0);
        }
        for (int channel = 0; channel < decoded.channels; ++channel) {
            const Tone measured = MeasuredTone(decoded, channel);
            EXPECT_NEAR(measured.frequency, realCase.expected[channel].frequency,
                        realCase.expected[channel].frequency * 0.01)
                << "channel " << channel;
            EXPECT_NEAR(measured.amplitude, realCase.expected[channel].amplitude,
                        realCase.expected[channel].amplitude * 0.1)
                << "channel " << channel;
        }
        if (realCase.fileBytes) {
            const auto bytes = static_cast<double>(std::filesystem::file_size(job.OutputPath));
            EXPECT_NEAR(bytes, static_cast<double>(*realCase.fileBytes), *realCase.fileBytes * 0.1);
        }
    }
}

TEST(EncoderLibraryPaths, BesideTheProgramThenItsInstalledFolderThenTheSystemLibraryPath) {
    const std::string installed = InstalledLibraryFolder("/opt/tovrik/bin/TovrikRecorder");
    // The installed folder is the program's own, under the same prefix.
    EXPECT_EQ(installed.rfind("/opt/tovrik/", 0), 0u) << installed;
    EXPECT_EQ(std::filesystem::path(installed).filename(), "tovrik-recorder");

    EXPECT_EQ(EncoderLibraryPaths("/opt/tovrik/bin/TovrikRecorder"),
              (std::vector<std::string>{"/opt/tovrik/bin/liblame_enc.so",
                                        installed + "/liblame_enc.so", "liblame_enc.so"}));
}

} // namespace
} // namespace tovrik
