#include "recorder/export/MP3Save.h"

#include "recorder/platform/SharedLibrary.h"
#include "tests/export/fake_lame_enc/FakeEncoder.h"
#include "tests/support/CountingStream.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        state.SaveRunning = true;
    }

    SaveMessage Save(const SaveJob& job, std::vector<std::string> paths = {FAKE_LAME_ENC}) {
        MP3Save writer(state, std::move(paths), [this] { onMessagesRun(); });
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
    SharedState state;
    std::function<void()> onMessagesRun = [] {};
    TempDir dir;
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

// The record as published: the fixed fields, the quality word and zero
// elsewhere, with the case's fields over them.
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
        state.SaveFormat = recordCase.format;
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
    std::vector<float> progress;
    onMessagesRun = [&] { progress.push_back(state.ProgressPercent); };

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
    ASSERT_EQ(progress.size(), expectedChunks.size());
    std::size_t before = 0;
    for (std::size_t index = 0; index < progress.size(); ++index) {
        EXPECT_FLOAT_EQ(progress[index], static_cast<float>(before * 100.0 / (6.0 * BlockBytes)))
            << "chunk " << index;
        before += expectedChunks[index];
    }
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_LT(progress.back(), 100.0f);
}

enum class Fault { None, OutputFolderMissing, SourceNotOpen, SourceEndsEarly };

struct OutcomeCase {
    const char* name;
    std::uint32_t initResult;
    std::uint32_t deinitResult;
    int cancelAtCall; // the letMessagesRun call that clears SaveRunning; 0 for none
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
        {"FlushRefused", 0, 5, 0, Fault::None, "BE_ERR code-5", true, 9, 1, 1},
        {"CancelAtThirdChunk", 0, 0, 3, Fault::None, std::nullopt, false, 3, 1, 1},
        {"CancelAtLastChunk", 0, 0, 9, Fault::None, std::nullopt, false, 9, 1, 1},
        {"OutputCannotBeCreated", 0, 0, 0, Fault::OutputFolderMissing,
         "Cannot create file \"%OUT%\": No such file or directory", false, 0, 0, 1},
        {"SourceNotOpen", 0, 0, 0, Fault::SourceNotOpen,
         "Cannot read \"Edit.raw\": the file is not open", false, 6, 0, 1},
        {"SourceEndsEarly", 0, 0, 0, Fault::SourceEndsEarly,
         "Read error in \"Edit.raw\": the file ended early", false, 8, 0, 1},
    };
    for (const OutcomeCase& outcome : cases) {
        SCOPED_TRACE(outcome.name);
        library.emplace(std::vector<std::string>{FAKE_LAME_ENC});
        SetUp();
        fake->initResult = outcome.initResult;
        fake->deinitResult = outcome.deinitResult;
        fake->samplesPerChunk = 3000;
        int calls = 0;
        onMessagesRun = [&] {
            if (++calls == outcome.cancelAtCall)
                state.SaveRunning = false;
        };
        MemoryStream capture(RampAudio(2, 5, 1));
        MemoryStream edit(RampAudio(1, 9, 2));
        SaveJob job{1,
                    3,
                    {{&capture, "Tovrik.raw", 1, 2, 0}, {&edit, "Edit.raw", 3, 1, 0}},
                    (dir / (std::string(outcome.name) + ".mp3")).string()};
        if (outcome.fault == Fault::OutputFolderMissing)
            job.OutputPath = (dir / "missing" / "out.mp3").string();
        if (outcome.fault == Fault::SourceNotOpen)
            job.Runs[1].source = nullptr;
        if (outcome.fault == Fault::SourceEndsEarly)
            job.Runs[1].blocks = 2;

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

TEST_F(MP3SaveWithFakeEncoder, FirstPathThatLoadsIsUsed) {
    const std::string output = (dir / "out.mp3").string();

    EXPECT_EQ(Save({1, 1, {}, output}, {(dir / "liblame_enc.so").string(), FAKE_LAME_ENC}),
              std::nullopt);

    EXPECT_EQ(fake->configs.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(output));
}

TEST(EncoderLibraryPaths, BesideTheProgramThenTheSystemLibraryPath) {
    EXPECT_EQ(EncoderLibraryPaths("/opt/tovrik/TovrikRecorder"),
              (std::vector<std::string>{"/opt/tovrik/liblame_enc.so", "liblame_enc.so"}));
}

} // namespace
} // namespace tovrik
