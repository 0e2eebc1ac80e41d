// Every writer saving over a file that is already there, while the save is
// cancelled, fills the disk, loses its folder or is killed: the old file is
// left as it was, nothing else stands beside it, and every failure is told.
#include "recorder/core/FileStream.h"
#include "recorder/export/MP3Save.h"
#include "recorder/export/OpusSave.h"
#include "recorder/export/SndfileSave.h"
#include "recorder/export/WavSave.h"
#include "tests/export/RecordedProgress.h"
#include "tests/support/FileContents.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::ReadText;
using ::testing::HasSubstr;

enum class Writer { Wav, Mp3, Flac, Opus, Vorbis };

struct WriterName {
    Writer Type;
    const char* Name;      // the test's and the save child's
    const char* Extension; // the output's
};

constexpr WriterName WriterNames[] = {
    {Writer::Wav, "wav", "wav"},       {Writer::Mp3, "mp3", "mp3"},
    {Writer::Flac, "flac", "flac"},    {Writer::Opus, "opus", "opus"},
    {Writer::Vorbis, "vorbis", "ogg"},
};

const WriterName& NameOf(Writer writer) {
    for (const WriterName& name : WriterNames)
        if (name.Type == writer)
            return name;
    return WriterNames[0];
}

// A recording of `blocks` Blocks of a rising and falling tone.
void WriteRecording(const fs::path& path, std::uint32_t blocks) {
    std::vector<std::int16_t> samples(std::size_t{blocks} * FramesPerBlock * 2);
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = static_cast<std::int16_t>((k * 37) % 20000 - 10000);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
}

class SaveOverOldFileTest : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override { fs::create_directory(takes); }

    // Puts the old take at the output name of a save in `folder`.
    fs::path OldTake(const fs::path& folder) {
        const fs::path path = folder / (std::string("take.") + NameOf(GetParam()).Extension);
        std::ofstream(path) << oldTake;
        return path;
    }

    // Saves a recording of `blocks` Blocks to `output`; progress is
    // reported before every Block or chunk.
    SaveMessage Save(std::uint32_t blocks, const fs::path& output) {
        WriteRecording(recording, blocks);
        FileStream source(recording.string(), FileStream::Mode::Read);
        const SaveJob job{1, blocks, {{&source, "Tovrik.raw", 1, blocks, 0}}, output.string()};
        const MessageClock clock = [this] { return now += MessageInterval; };
        SaveFormatSettings format;
        format.Wav = GetParam() == Writer::Wav;
        format.MP3 = !format.Wav;
        const auto sndfile = [&](SndfileKind kind) {
            return SndfileSave(kind, format, progress, clock).WriteFile(job);
        };
        switch (GetParam()) {
        case Writer::Wav:
            return WavSave(format, progress, clock).WriteWavFile(job);
        case Writer::Mp3:
            return MP3Save(format, {LAME_ENC}, progress, clock).WriteMp3File(job);
        case Writer::Flac:
            return sndfile(SndfileKind::Flac);
        case Writer::Opus:
            return OpusSave(format, progress, clock).WriteFile(job);
        case Writer::Vorbis:
            return sndfile(SndfileKind::Vorbis);
        }
        return std::nullopt;
    }

    const std::string oldTake = "the old take, which nothing may harm";
    test::TempDir work;
    fs::path recording = work / "Tovrik.raw";
    fs::path takes = work / "takes";
    test::RecordedProgress progress;
    std::chrono::steady_clock::time_point now;
};

TEST_P(SaveOverOldFileTest, FullDisk_SaysSoAndLeavesTheOldFileAlone) {
    test::SmallFileSystem disk(256 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const fs::path output = OldTake(disk.path());

    // 30 seconds: 5 MB as WAV, 480 KB as MP3 or Opus, more than the disk
    // holds in FLAC or Vorbis too.
    const SaveMessage message = Save(300, output);

    ASSERT_TRUE(message.has_value());
    EXPECT_THAT(*message, HasSubstr("No space left on device"));
    EXPECT_THAT(*message, HasSubstr(output.string()));
    EXPECT_EQ(ReadText(output), oldTake);
    EXPECT_EQ(Entries(disk.path()), std::vector<std::string>{output.filename().string()});
}

TEST_P(SaveOverOldFileTest, CancelMidSave_LeavesTheOldFileAlone) {
    const fs::path output = OldTake(takes);
    progress.CancelAtReport = 20;

    EXPECT_EQ(Save(60, output), std::nullopt);

    EXPECT_EQ(progress.ReportCount(), 20);
    EXPECT_EQ(ReadText(output), oldTake);
    EXPECT_EQ(Entries(takes), std::vector<std::string>{output.filename().string()});
}

TEST_P(SaveOverOldFileTest, OutputFolderRemovedMidSave_SaysTheFileWasNotSaved) {
    const fs::path output = OldTake(takes);
    progress.OnReport = [&] {
        if (progress.ReportCount() == 20)
            fs::remove_all(takes);
    };

    const SaveMessage message = Save(60, output);

    ASSERT_TRUE(message.has_value()) << "the save reported success";
    EXPECT_THAT(*message, HasSubstr(output.string()));
    EXPECT_THAT(*message, HasSubstr("not saved"));
    EXPECT_FALSE(fs::exists(takes));
}

// The save in a process of its own (tests/export/child), killed once half
// of the recording is written.
TEST_P(SaveOverOldFileTest, KilledMidSave_LeavesTheOldFileAndNothingElse) {
    const fs::path output = OldTake(takes);
    // A minute: the WAV writer has written a piece of 256 Blocks by half.
    WriteRecording(recording, 600);
    int fromChild[2];
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::string program = TOVRIK_SAVE_CHILD;
    std::string writer = NameOf(GetParam()).Name;
    std::string raw = recording.string();
    std::string out = output.string();
    std::string library = LAME_ENC;
    char* argv[] = {program.data(), writer.data(), raw.data(), out.data(), library.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fromChild[1]);
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);

    std::string said;
    pollfd wait{fromChild[0], POLLIN, 0};
    char bytes[256];
    while (said.find('\n') == std::string::npos && poll(&wait, 1, 120000) > 0) {
        const ssize_t n = read(fromChild[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        said.append(bytes, static_cast<std::size_t>(n));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fromChild[0]);

    ASSERT_EQ(said, "half\n") << "the child did not reach half of its save";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadText(output), oldTake);
    EXPECT_EQ(Entries(takes), std::vector<std::string>{output.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveOverOldFileTest,
                         ::testing::Values(Writer::Wav, Writer::Mp3, Writer::Flac, Writer::Opus,
                                           Writer::Vorbis),
                         [](const auto& info) { return std::string(NameOf(info.param).Name); });

} // namespace
} // namespace tovrik
