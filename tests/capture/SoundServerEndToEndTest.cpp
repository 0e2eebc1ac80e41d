// The recorder window on the real PortAudio layer through a real sound server:
// a private PipeWire whose capture sources play a counting signal, reached
// through pipewire-alsa or through PulseAudio's ALSA plugin and the Pulse
// server, as on a desktop. The window's timers run on Qt's event
// loop in real time, every wait bounded.
#include "recorder/capture/main.h"
#include "recorder/platform/PortAudioWaveIn.h"
#include "recorder/platform/PortAudioWaveOut.h"
#include "tests/capture/EventLoopWaits.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QLineEdit>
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
using test::Joined;
using test::PipeWireSession;
using test::RunEventLoop;
using test::RunEventLoopUntil;

// The frame numbers the two sources play from: far apart, so that a frame
// tells which source it came from.
constexpr std::uint32_t FirstOfA = 0x100000;
constexpr std::uint32_t FirstOfB = 0x800000;

std::vector<std::uint32_t> FrameNumbers(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::vector<std::uint32_t> frames(bytes.size() / 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::uint16_t samples[2];
        std::memcpy(samples, &bytes[4 * i], 4);
        frames[i] = samples[0] | (std::uint32_t{samples[1]} << 16);
    }
    return frames;
}

// The lengths of the runs of consecutive frame numbers at the start and at
// the end.
std::size_t LeadingRun(const std::vector<std::uint32_t>& frames) {
    std::size_t end = 1;
    while (end < frames.size() && frames[end] == frames[end - 1] + 1)
        ++end;
    return end;
}

std::size_t TrailingRun(const std::vector<std::uint32_t>& frames) {
    std::size_t start = frames.size() - 1;
    while (start > 0 && frames[start] == frames[start - 1] + 1)
        --start;
    return frames.size() - start;
}

// A private sound server and the recorder window as the program entry builds
// it, its default input being PipeWire's default source "Studio Microphone A".
struct RecorderRig {
    explicit RecorderRig(test::AlsaRoute route) : server(route) {
        server.addSource("studio_a", "Studio Microphone A", FirstOfA);
        server.addSource("studio_b", "Studio Microphone B", FirstOfB);
        server.setDefaultSource("studio_a");

        fs::create_directories(folder / "bin");
        system.programPathValue = (folder / "bin" / "TovrikRecorder").string();
        system.appDataFolderValue = (folder / "appdata").string();
        waveIn = std::make_unique<PortAudioWaveIn>(
            StreamLabel{"Tovrik Recorder", "tovrik-recorder", MediaRole::Production});
        waveOut = std::make_unique<PortAudioWaveOut>();
        window = std::make_unique<TFormMain>(state,
                                             RecorderServices{*waveIn, *waveOut, dialogs, system});
        window->show();
    }

    ~RecorderRig() {
        window.reset();
        waveOut.reset();
        waveIn.reset();
    }

    PipeWireSession server;
    test::TempDir folder;
    test::FakeSystem system;
    test::ScriptedDialogs dialogs;
    SharedState state;
    std::unique_ptr<PortAudioWaveIn> waveIn;
    std::unique_ptr<PortAudioWaveOut> waveOut;
    std::unique_ptr<TFormMain> window;
};

class RecorderOnPipeWire : public testing::TestWithParam<test::AlsaRoute> {
protected:
    void SetUp() override {
        if (const std::optional<std::string> missing = PipeWireSession::Unavailable(GetParam()))
            GTEST_SKIP() << *missing;
        ASSERT_NO_FATAL_FAILURE(StartRig());
    }

    void StartRig() {
        rig.reset();
        rig = std::make_unique<RecorderRig>(GetParam());
        ASSERT_TRUE(RunEventLoopUntil(
            StatusTimer(), [&] { return state().Recorder.InputOpen(); }, 5s))
            << "the device did not open; messages: " << Joined(dialogs().messages());
    }

    PipeWireSession& server() { return rig->server; }
    test::ScriptedDialogs& dialogs() { return rig->dialogs; }
    SharedState& state() { return rig->state; }
    TFormMain& window() { return *rig->window; }
    fs::path CaptureFile() const { return fs::path(rig->state.WorkFolder) / "Tovrik.raw"; }
    QTimer* StatusTimer() const { return rig->window->TimerStatus; }

    std::unique_ptr<RecorderRig> rig;
};

bool OnlyInputLossReports(const std::vector<std::string>& messages) {
    return !messages.empty() &&
           std::all_of(messages.begin(), messages.end(), [](const std::string& message) {
               return message.starts_with("Input lost during recording: ");
           });
}

TEST_P(RecorderOnPipeWire, RecordsBitExact_NamesTheSource_AndFollowsANewDefaultWithinASecond) {
    EXPECT_EQ(window().EditInDev->text().toStdString(), "Studio Microphone A");
    const auto streams = server().captureStreams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("application.name"), "Tovrik Recorder");
    EXPECT_EQ(streams[0].at("application.icon_name"), "tovrik-recorder");
    EXPECT_EQ(streams[0].at("media.role"), "production");

    // The recorder counts input lost against the system's clock. A server
    // held up by a busy machine really delivers late, mostly while it moves
    // the stream: such a take is recorded again on a fresh server, at most
    // twice. A recorder that reports loss where there is none fails every
    // take.
    constexpr int Takes = 3;
    for (int take = 1; take <= Takes; ++take) {
        if (take > 1) {
            ASSERT_NO_FATAL_FAILURE(StartRig());
        }
        window().BtnRecord->click();
        ASSERT_TRUE(state().Recorder.IsRecording()) << Joined(dialogs().messages());
        RunEventLoop(2s);
        server().setDefaultSource("studio_b");
        EXPECT_TRUE(RunEventLoopUntil(
            StatusTimer(),
            [&] { return window().EditInDev->text().toStdString() == "Studio Microphone B"; }, 1s))
            << "the field shows " << window().EditInDev->text().toStdString();
        EXPECT_TRUE(state().Recorder.IsRecording());
        RunEventLoop(1500ms);
        window().BtnStop->click();

        // Source A's signal unchanged from the first frame, then source B's,
        // to which the server moved the stream.
        const std::vector<std::uint32_t> frames = FrameNumbers(CaptureFile());
        ASSERT_EQ(frames.size(), std::size_t{state().LengthBlocks} * FramesPerBlock);
        ASSERT_GE(frames.size(), 3u * 44100);
        EXPECT_GE(frames.front(), FirstOfA);
        EXPECT_LT(frames.front(), FirstOfB);
        EXPECT_GE(LeadingRun(frames), 3u * 44100 / 2)
            << "source A is bit-exact until the change, 2 s after Record";
        EXPECT_GE(frames.back(), FirstOfB) << "the recording ends on source B";
        EXPECT_GE(TrailingRun(frames), 44100u) << "source B is bit-exact for the last second";

        if (take < Takes && OnlyInputLossReports(dialogs().messages())) {
            std::cout << "[ measured ] take " << take << ": " << Joined(dialogs().messages())
                      << "\n";
            continue;
        }
        EXPECT_TRUE(dialogs().messages().empty()) << Joined(dialogs().messages());
        break;
    }
}

TEST_P(RecorderOnPipeWire, ServerKilledWhileRecording_SaysSoKeepsTheBlocks_AndMetersMoveOnceBack) {
    window().BtnRecord->click();
    ASSERT_TRUE(state().Recorder.IsRecording()) << Joined(dialogs().messages());
    RunEventLoop(2s);
    server().kill();
    ASSERT_TRUE(RunEventLoopUntil(
        StatusTimer(),
        [&] { return !state().Recorder.IsRecording() && !dialogs().messages().empty(); }, 5s))
        << "still recording: " << state().Recorder.IsRecording();

    ASSERT_EQ(dialogs().messages().size(), 1u) << Joined(dialogs().messages());
    const std::string message = dialogs().messages().front();
    EXPECT_TRUE(message.starts_with("录音已停止：声音输入在 00:00:0")) << message;
    EXPECT_TRUE(message.ends_with(" 时丢失。已录下的声音都保留着。")) << message;
    EXPECT_TRUE(window().CmbBoxTime->isEnabled());
    const std::vector<std::uint32_t> frames = FrameNumbers(CaptureFile());
    ASSERT_EQ(frames.size(), std::size_t{state().LengthBlocks} * FramesPerBlock);
    EXPECT_GE(frames.size(), 15u * FramesPerBlock);
    EXPECT_EQ(LeadingRun(frames), frames.size()) << "every Block kept, in order";

    server().start();
    server().addSource("studio_c", "Studio Microphone C", FirstOfA);
    server().setDefaultSource("studio_c");
    state().PeakLeft = 0;
    EXPECT_TRUE(RunEventLoopUntil(
        StatusTimer(), [&] { return state().Recorder.InputOpen() && state().PeakLeft > 0; }, 10s))
        << "the input did not open again";
    EXPECT_EQ(window().EditInDev->text().toStdString(), "Studio Microphone C");
}

INSTANTIATE_TEST_SUITE_P(Routes, RecorderOnPipeWire,
                         testing::Values(test::AlsaRoute::PipeWirePlugin,
                                         test::AlsaRoute::PulsePlugin),
                         [](const testing::TestParamInfo<test::AlsaRoute>& info) {
                             return info.param == test::AlsaRoute::PipeWirePlugin
                                        ? "PipeWirePlugin"
                                        : "PulseAudioPlugin";
                         });

} // namespace
} // namespace tovrik
