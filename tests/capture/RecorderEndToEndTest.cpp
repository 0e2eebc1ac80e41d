// The recorder window on the real PortAudio layer, over an ALSA capture
// device that this test configures and feeds at the pace of a real one. The
// window's timers run on Qt's event loop in real time: this is the one test
// that waits on the wall clock, with every wait bounded.
#include "recorder/capture/main.h"
#include "recorder/platform/PortAudioWaveIn.h"
#include "recorder/platform/PortAudioWaveOut.h"
#include "tests/capture/EventLoopWaits.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/PacedRawSource.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AlsaTestConfig;
using test::CountingSignal;
using test::FakeSystem;
using test::Joined;
using test::PacedRawSource;
using test::RunEventLoop;
using test::RunEventLoopUntil;
using test::ScriptedDialogs;
using test::StereoSample;
using test::TempDir;

constexpr std::size_t FrameBytes = 4;

std::uint32_t FrameIndexAt(const char* bytes) {
    std::uint16_t samples[2];
    std::memcpy(samples, bytes, FrameBytes);
    return samples[0] | (std::uint32_t{samples[1]} << 16);
}

std::vector<char> SourceBytes(std::uint64_t firstFrame, std::size_t frames) {
    std::vector<char> bytes(frames * FrameBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoSample frame = CountingSignal(firstFrame + i);
        const std::int16_t samples[2] = {frame.left, frame.right};
        std::memcpy(&bytes[i * FrameBytes], samples, FrameBytes);
    }
    return bytes;
}

std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recorder window with its program file in a temporary folder, on the
// real PortAudio layer; the default ALSA capture device reads a counting
// signal at 44100 frames per second.
class RecorderEndToEnd : public testing::Test {
protected:
    RecorderEndToEnd() {
        fs::create_directories(folder / "bin");
        system.programPathValue = (folder / "bin" / "TovrikRecorder").string();
        system.appDataFolderValue = (folder / "appdata").string();
        window =
            std::make_unique<TFormMain>(state, RecorderServices{waveIn, waveOut, dialogs, system});
        window->show();
    }

    TempDir folder;
    PacedRawSource source{CountingSignal};
    AlsaTestConfig alsa{AlsaTestConfig::InputDescriptor{source.inputDescriptor()}};
    PortAudioWaveIn waveIn;
    PortAudioWaveOut waveOut;
    FakeSystem system;
    ScriptedDialogs dialogs;
    SharedState state;
    std::unique_ptr<TFormMain> window;
};

TEST_F(RecorderEndToEnd, RecordAboutThreeSeconds_FileIsTheSourceBlockByBlockWithoutGapOrReorder) {
    // The first status tick, 500 ms after start, opens the device.
    ASSERT_TRUE(RunEventLoopUntil(
        window->TimerStatus, [&] { return state.Recorder.InputOpen(); }, 3s))
        << "the device did not open; messages: " << Joined(dialogs.messages());

    const std::chrono::steady_clock::time_point recordClicked = std::chrono::steady_clock::now();
    window->BtnRecord->click();
    ASSERT_TRUE(state.Recorder.IsRecording()) << "messages: " << Joined(dialogs.messages());
    RunEventLoop(3s);
    const std::uint64_t framesWithNoBufferQueued = waveIn.droppedFrames();
    const double deviceBuffer = waveIn.bufferSeconds();
    const double recorded =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recordClicked).count();
    window->BtnStop->click();

    EXPECT_FALSE(state.Recorder.IsRecording());
    EXPECT_TRUE(state.Recorder.InputOpen()) << "monitoring again after Stop";
    EXPECT_TRUE(dialogs.messages().empty()) << Joined(dialogs.messages());
    EXPECT_EQ(framesWithNoBufferQueued, 0u);

    const std::vector<char> file = ReadFile(fs::path(state.WorkFolder) / "Tovrik.raw");
    ASSERT_EQ(file.size() % BlockBytes, 0u) << file.size() << " bytes";
    const std::size_t blocks = file.size() / BlockBytes;
    EXPECT_EQ(state.LengthBlocks, blocks);
    std::cout << "[ measured ] " << blocks << " Blocks in " << recorded << " s, device buffer "
              << deviceBuffer << " s\n";
    // The device hands over its input a buffer at a time: up to a buffer of
    // input from before Record may come after it, and up to a buffer of input
    // from before Stop is still in the device. A Block cut short at either end
    // is one more or less.
    const double blockSeconds = double{FramesPerBlock} / PacedRawSource::FramesPerSecond;
    EXPECT_GE(static_cast<double>(blocks), (recorded - deviceBuffer) / blockSeconds - 1);
    EXPECT_LE(static_cast<double>(blocks), (recorded + deviceBuffer) / blockSeconds + 1);
    EXPECT_GE(blocks, 25u);
    ASSERT_GT(blocks, 0u);

    const std::uint32_t firstFrame = FrameIndexAt(file.data());
    const std::vector<char> expected = SourceBytes(firstFrame, blocks * FramesPerBlock);
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t at = block * BlockBytes;
        ASSERT_TRUE(
            std::equal(file.begin() + at, file.begin() + at + BlockBytes, expected.begin() + at))
            << "Block " << block << " of " << blocks << " starts with frame "
            << FrameIndexAt(&file[at]) << " instead of " << firstFrame + block * FramesPerBlock;
    }
}

// Pause and Resume from the Options menu while the paced input runs on: the
// file is the input up to the Pause and again from the Resume, each part
// Block for Block, the time held and the meters moving meanwhile.
TEST_F(RecorderEndToEnd, PausedRecording_FileIsTheSourceBeforeThePauseAndAfterTheResume) {
    ASSERT_TRUE(RunEventLoopUntil(
        window->TimerStatus, [&] { return state.Recorder.InputOpen(); }, 3s))
        << "the device did not open; messages: " << Joined(dialogs.messages());
    window->BtnRecord->click();
    ASSERT_TRUE(state.Recorder.IsRecording()) << "messages: " << Joined(dialogs.messages());
    RunEventLoop(1500ms);

    window->menuPause->trigger();
    ASSERT_TRUE(state.Recorder.IsPaused());
    const std::uint64_t deliveredAtPause = source.framesDelivered();
    RunEventLoop(600ms);
    const std::string elapsed = state.ElapsedText;
    const std::uint32_t blocksShown = state.BlocksShown;
    const double meanLeft = state.MeanLeft;
    RunEventLoop(1200ms);
    EXPECT_EQ(state.ElapsedText, elapsed);
    EXPECT_EQ(state.BlocksShown, blocksShown);
    EXPECT_NE(state.MeanLeft, meanLeft) << "the meters move while paused";
    window->menuPause->trigger();
    const std::uint64_t deliveredAtResume = source.framesDelivered();
    ASSERT_TRUE(state.Recorder.IsRecording());
    ASSERT_FALSE(state.Recorder.IsPaused());
    RunEventLoop(1500ms);
    const double deviceBuffer = waveIn.bufferSeconds();
    window->BtnStop->click();
    EXPECT_TRUE(dialogs.messages().empty()) << Joined(dialogs.messages());
    EXPECT_EQ(waveIn.droppedFrames(), 0u);

    const std::vector<char> file = ReadFile(fs::path(state.WorkFolder) / "Tovrik.raw");
    ASSERT_EQ(file.size() % BlockBytes, 0u) << file.size() << " bytes";
    const std::size_t blocks = file.size() / BlockBytes;
    EXPECT_EQ(state.LengthBlocks, blocks);
    // The parts: runs of Blocks each following the one before in the input.
    std::vector<std::size_t> partStarts{0};
    for (std::size_t block = 1; block < blocks; ++block)
        if (FrameIndexAt(&file[block * BlockBytes]) !=
            FrameIndexAt(&file[(block - 1) * BlockBytes]) + FramesPerBlock)
            partStarts.push_back(block);
    ASSERT_EQ(partStarts.size(), 2u) << "one part before the Pause and one after the Resume";
    partStarts.push_back(blocks);
    for (std::size_t part = 0; part < 2; ++part) {
        const std::size_t first = partStarts[part];
        const std::size_t count = partStarts[part + 1] - first;
        EXPECT_GE(count, 5u);
        const std::vector<char> expected =
            SourceBytes(FrameIndexAt(&file[first * BlockBytes]), count * FramesPerBlock);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(),
                               file.begin() + static_cast<std::ptrdiff_t>(first * BlockBytes)))
            << "part " << part << " is not the input Block for Block";
    }

    // What was left out is the paused time, up to what the device and the
    // input hold back and the Blocks under way at the Pause and the Resume.
    const std::size_t seam = partStarts[1];
    const std::uint64_t leftOut = FrameIndexAt(&file[seam * BlockBytes]) -
                                  (FrameIndexAt(&file[(seam - 1) * BlockBytes]) + FramesPerBlock);
    const double paused = static_cast<double>(deliveredAtResume - deliveredAtPause);
    const double heldBack =
        (deviceBuffer + std::chrono::duration<double>(PacedRawSource::Backlog).count()) *
            PacedRawSource::FramesPerSecond +
        2.0 * FramesPerBlock;
    std::cout << "[ measured ] paused " << paused << " frames, left out " << leftOut << "\n";
    EXPECT_GE(static_cast<double>(leftOut), paused - heldBack);
    EXPECT_LE(static_cast<double>(leftOut), paused + heldBack);
}

// Inputs a recording cannot trust, on the real PortAudio layer: ALSA's file
// device over a raw file, which has no clock and is read as fast as it is
// asked, and the paced input whose stream ends during the recording (the
// file device then runs on, as fast as it is asked, over stale frames).
struct UntrustedInputCase {
    const char* name;
    bool freeRunning; // else the paced input ends after a second of recording
};

class RecorderUntrustedInput : public testing::TestWithParam<UntrustedInputCase> {
protected:
    RecorderUntrustedInput() {
        fs::create_directories(folder / "bin");
        system.programPathValue = (folder / "bin" / "TovrikRecorder").string();
        system.appDataFolderValue = (folder / "appdata").string();
        if (GetParam().freeRunning) {
            const std::vector<char> input = SourceBytes(0, 10 * CaptureRate);
            std::ofstream(folder / "input.raw", std::ios::binary)
                .write(input.data(), static_cast<std::streamsize>(input.size()));
            alsa = std::make_unique<AlsaTestConfig>(folder / "input.raw");
        } else {
            alsa = std::make_unique<AlsaTestConfig>(
                AlsaTestConfig::InputDescriptor{source.inputDescriptor()});
        }
        waveIn = std::make_unique<PortAudioWaveIn>();
        window =
            std::make_unique<TFormMain>(state, RecorderServices{*waveIn, waveOut, dialogs, system});
        window->show();
    }

    TempDir folder;
    PacedRawSource source{CountingSignal};
    std::unique_ptr<AlsaTestConfig> alsa;
    std::unique_ptr<PortAudioWaveIn> waveIn;
    PortAudioWaveOut waveOut;
    FakeSystem system;
    ScriptedDialogs dialogs;
    SharedState state;
    std::unique_ptr<TFormMain> window;
};

TEST_P(RecorderUntrustedInput, RecordingStopsWithAMessageAndKeepsItsFile) {
    ASSERT_TRUE(RunEventLoopUntil(
        window->TimerStatus, [&] { return state.Recorder.InputOpen(); }, 3s))
        << "the device did not open; messages: " << Joined(dialogs.messages());
    window->BtnRecord->click();
    ASSERT_TRUE(state.Recorder.IsRecording()) << "messages: " << Joined(dialogs.messages());
    if (!GetParam().freeRunning) {
        RunEventLoop(1s);
        EXPECT_TRUE(state.Recorder.IsRecording());
        source.end();
    }
    EXPECT_TRUE(RunEventLoopUntil(
        window->TimerStatus, [&] { return !state.Recorder.IsRecording(); }, 5s));
    // The message opens once the tick has returned.
    RunEventLoop(100ms);
    // Only this: input lost to a runaway input is no loss to report.
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{
                  "录音输入送来的声音比实时更快（设备没有时钟，或输入已结束），录音已停止。"});
    EXPECT_EQ(state.LengthBlocks,
              fs::file_size(fs::path(state.WorkFolder) / "Tovrik.raw") / BlockBytes);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RecorderUntrustedInput,
                         testing::Values(UntrustedInputCase{"FileWithoutAClock", true},
                                         UntrustedInputCase{"PacedInputEnds", false}),
                         [](const testing::TestParamInfo<UntrustedInputCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace tovrik
