// The recorder killed or held up while it records, in a process of its own
// (tests/capture/child) on the real PortAudio layer, fed at real-time pace:
// the next start offers what was on disk, bit for bit, and a hold of the
// whole process is reported after Stop. These tests wait on the wall clock,
// every wait bounded.
#include "recorder/capture/Info.h"
#include "recorder/capture/main.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/PacedRawSource.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SimulatedWaveIn.h"
#include "tests/support/SimulatedWaveOut.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::CountingSignal;

std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uintmax_t SizeOf(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// The counting signal's frame number of the frame at byte `at`.
std::uint32_t FrameAt(const std::vector<char>& bytes, std::size_t at) {
    std::uint16_t samples[2];
    std::memcpy(samples, &bytes[at], 4);
    return samples[0] | (std::uint32_t{samples[1]} << 16);
}

// How the counting signal runs through raw audio: the frames missing between
// consecutive frames (-1 for a frame out of order), and the stretches that
// repeat frames just seen. ALSA's file device keeps the rest of a period
// stale after a short read, and a stop signal in the middle of its read of
// the test's socket makes one; such a stretch repeats frames of at most one
// pass of the device's ring buffer (half a second) before it.
struct Continuity {
    std::vector<long long> gaps;
    int repeats = 0;
};

Continuity ContinuityOf(const std::vector<char>& bytes) {
    constexpr long long RingFrames = CaptureRate;
    Continuity result;
    long long last = -1;
    bool repeating = false;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        const long long frame = FrameAt(bytes, at);
        if (last >= 0 && frame <= last) {
            if (last - frame >= RingFrames) {
                result.gaps.push_back(-1);
            } else if (!repeating) {
                ++result.repeats;
                repeating = true;
            }
            continue;
        }
        repeating = false;
        if (last >= 0 && frame > last + 1)
            result.gaps.push_back(frame - last - 1);
        last = frame;
    }
    return result;
}

// The recording child: spawned with its capture device on the paced source,
// commanded through pipes.
class RecordingChild {
public:
    // The child's error output goes to `log`. Its windows are offscreen
    // unless `display` names an X display to show them on.
    RecordingChild(const fs::path& programPath, const fs::path& appData, const fs::path& tmp,
                   const fs::path& log, int sourceDescriptor, const std::string& display = {}) {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        // Above the three standard descriptors, so that the dup onto 3 is real.
        const int source = fcntl(sourceDescriptor, F_DUPFD_CLOEXEC, 10);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_adddup2(&actions, source, 3);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);

        std::vector<std::string> environment{"TMPDIR=" + tmp.string()};
        if (display.empty())
            environment.emplace_back("QT_QPA_PLATFORM=offscreen");
        else
            environment.insert(environment.end(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
        for (char** variable = environ; *variable; ++variable)
            if (!std::string_view(*variable).starts_with("TMPDIR=") &&
                !std::string_view(*variable).starts_with("QT_QPA_PLATFORM=") &&
                !std::string_view(*variable).starts_with("DISPLAY="))
                environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = TOVRIK_RECORDING_CHILD;
        std::string path = programPath.string();
        std::string data = appData.string();
        char* argv[] = {program.data(), path.data(), data.data(), nullptr};
        const int spawned =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(source);
        close(toChild[0]);
        close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
        if (spawned != 0)
            throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(spawned));
    }

    ~RecordingChild() {
        if (pid_ > 0)
            KillAndWait();
        close(toChild_);
        close(fromChild_);
    }

    void Send(const std::string& command) {
        const std::string line = command + "\n";
        if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("cannot command the child");
    }

    // The next line that starts with `prefix`, reading at most for `limit`.
    std::optional<std::string> WaitFor(const std::string& prefix, Clock::duration limit) {
        const Clock::time_point end = Clock::now() + limit;
        for (;;) {
            while (read_ < lines_.size())
                if (const std::string& line = lines_[read_++]; line.starts_with(prefix))
                    return line;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd wait{fromChild_, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left)) <= 0)
                continue;
            char bytes[4096];
            const ssize_t n = read(fromChild_, bytes, sizeof bytes);
            if (n <= 0)
                return std::nullopt;
            pending_.append(bytes, static_cast<std::size_t>(n));
            for (std::size_t end = pending_.find('\n'); end != std::string::npos;
                 end = pending_.find('\n')) {
                lines_.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
            }
        }
    }

    // Every line read so far.
    const std::vector<std::string>& Lines() const { return lines_; }

    void Signal(int signal) { kill(pid_, signal); }

    void KillAndWait() {
        kill(pid_, SIGKILL);
        Wait();
    }

    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    std::size_t read_ = 0;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines)
        joined += "\"" + line + "\" ";
    return joined;
}

// A recorder program in a temporary folder, run first as a child on the paced
// source and then started again in this process over a simulated device.
class RecorderCrash : public testing::Test {
protected:
    RecorderCrash() {
        fs::create_directories(folder / "bin");
        fs::create_directories(folder / "tmp");
        system.programPathValue = ProgramPath().string();
        system.appDataFolderValue = (folder / "appdata").string();
    }

    fs::path ProgramPath() const { return folder / "bin" / "TovrikRecorder"; }
    fs::path WorkFile(const char* name) const { return folder / "bin" / "Temp" / name; }

    // `setUp` is a command sent once the device is open, before "record";
    // the windows are offscreen unless `display` names an X display.
    std::unique_ptr<RecordingChild> StartRecordingChild(const std::string& setUp = {},
                                                        const std::string& display = {}) {
        const fs::path log = folder / "child.log";
        auto child =
            std::make_unique<RecordingChild>(ProgramPath(), folder / "appdata", folder / "tmp", log,
                                             source.inputDescriptor(), display);
        const auto errors = [&log] {
            const std::vector<char> text = ReadFile(log);
            return std::string(text.begin(), text.end());
        };
        // PortAudio's first look at the devices takes seconds under the
        // sanitizers, more on a busy machine.
        if (!child->WaitFor("open", 90s)) {
            ADD_FAILURE() << "the child's device did not open: " << Joined(child->Lines())
                          << errors();
            return nullptr;
        }
        if (!setUp.empty()) {
            child->Send(setUp);
            child->WaitFor(setUp.substr(0, setUp.find(' ')), 10s);
        }
        child->Send("record");
        if (!child->WaitFor("recording", 10s)) {
            ADD_FAILURE() << "the child did not record: " << Joined(child->Lines()) << errors();
            return nullptr;
        }
        return child;
    }

    // Starts the recorder again here; the offer of the kept recording gets
    // the given answer.
    void Restart(bool load) {
        window.reset();
        statePointer = std::make_unique<SharedState>();
        window =
            std::make_unique<TFormMain>(state(), RecorderServices{device, output, dialogs, system});
        window->show();
        bool offered = false;
        QTimer::singleShot(0, window.get(), [&] {
            auto* offer = qobject_cast<TFormInfo*>(QApplication::activeModalWidget());
            if (!offer)
                return;
            offered = true;
            if (load)
                offer->BtnLoadClick();
            else
                offer->BtnDiscardClick();
        });
        QCoreApplication::processEvents();
        EXPECT_TRUE(offered) << "the kept recording is offered at start";
    }

    std::vector<fs::path> KeptFiles() const {
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(WorkFile("").parent_path()))
            if (entry.path().filename().string().starts_with("Tovrik-"))
                kept.push_back(entry.path());
        return kept;
    }

    test::TempDir folder;
    test::PacedRawSource source{CountingSignal};
    test::FakeSystem system;
    test::ScriptedDialogs dialogs;
    test::SimulatedWaveIn device;
    test::SimulatedWaveOut output;
    std::unique_ptr<SharedState> statePointer;
    std::unique_ptr<TFormMain> window;

    SharedState& state() { return *statePointer; }
};

// Records until `halves` ring halves are on disk and `after` more, then kills
// the child; tells how many bytes the capture file held just before.
std::uintmax_t RecordAndKill(RecordingChild& child, const fs::path& capture, unsigned halves,
                             Clock::duration after) {
    const Clock::time_point limit = Clock::now() + 30s;
    while (SizeOf(capture) < halves * HalfBufferBytes && Clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(after);
    const std::uintmax_t onDisk = SizeOf(capture);
    child.KillAndWait();
    return onDisk;
}

TEST_F(RecorderCrash, KilledWhileRecording_NextStartOffersWhatWasOnDisk_DiscardKeepsLoadSaves) {
    // Killed shortly after the first half: Discard keeps the file.
    {
        std::unique_ptr<RecordingChild> child = StartRecordingChild();
        ASSERT_NE(child, nullptr);
        const std::uintmax_t onDisk = RecordAndKill(*child, WorkFile("Tovrik.raw"), 1, 300ms);
        ASSERT_GE(onDisk, HalfBufferBytes);
        Restart(false);
        const std::vector<fs::path> kept = KeptFiles();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(dialogs.messages(),
                  std::vector<std::string>{"The recording was kept in " + kept[0].string()});
        EXPECT_GE(SizeOf(kept[0]), onDisk);
        std::cout << "[ measured ] killed 0.3 s after the first half: " << onDisk
                  << " bytes on disk, " << SizeOf(kept[0]) << " kept\n";
        ASSERT_TRUE(window->close());
        window.reset();
        EXPECT_TRUE(fs::exists(kept[0]));
    }

    // Killed 1.2 s after the third half: Load, then Save As WAV.
    std::unique_ptr<RecordingChild> child = StartRecordingChild();
    ASSERT_NE(child, nullptr);
    const std::uintmax_t onDisk = RecordAndKill(*child, WorkFile("Tovrik.raw"), 3, 1200ms);
    const std::vector<fs::path> before = KeptFiles();
    dialogs.calls.clear();
    Restart(true);
    std::vector<fs::path> kept = KeptFiles();
    ASSERT_EQ(kept.size(), 2u) << "the earlier kept file stays";
    const fs::path loaded = state().CaptureFileName;
    EXPECT_NE(std::find(kept.begin(), kept.end(), loaded), kept.end());
    EXPECT_EQ(std::find(before.begin(), before.end(), loaded), before.end());
    const std::vector<char> raw = ReadFile(loaded);
    std::cout << "[ measured ] killed 1.2 s after the third half: " << onDisk << " bytes on disk, "
              << raw.size() << " kept, " << state().LengthBlocks << " Blocks loaded\n";
    EXPECT_GE(raw.size(), onDisk);
    EXPECT_GE(state().LengthBlocks, 3 * BlocksPerHalf);
    EXPECT_EQ(state().LengthBlocks, raw.size() / BlockBytes);

    state().OutputFolder = folder.path().string();
    state().SaveFormat.Wav = true;
    state().SaveFormat.MP3 = false;
    const fs::path wav = folder / "kept.wav";
    dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{wav.string(), 1});
    window->menuSaveAs->trigger();
    const std::vector<char> saved = ReadFile(wav);
    ASSERT_EQ(saved.size(), 44 + std::size_t{state().LengthBlocks} * BlockBytes);
    EXPECT_TRUE(std::equal(saved.begin() + 44, saved.end(), raw.begin()))
        << "the WAV holds the kept Blocks bit for bit";
    const Continuity continuity = ContinuityOf(raw);
    EXPECT_TRUE(continuity.gaps.empty() && continuity.repeats == 0)
        << "the kept Blocks are the input, in order, without gaps; " << continuity.gaps.size()
        << " gaps, " << source.droppedFrames() << " frames dropped unread at the device";
    ASSERT_TRUE(window->close());
    window.reset();
    EXPECT_EQ(KeptFiles().size(), 2u);
}

TEST_F(RecorderCrash, LoopKilledAfterTheRingWrapped_NextStartKeepsItOldestFirstBitForBit) {
    // A ring of three halves (6 s), killed in the second pass after its
    // first half went over the start of the file.
    std::unique_ptr<RecordingChild> child = StartRecordingChild("loop 3");
    ASSERT_NE(child, nullptr);
    const std::uint64_t unreadBeforeRecording = source.droppedFrames();
    // Killed a second into the fifth half, once the fourth has gone over the
    // first: waited for, as on a busy machine that write comes late.
    const auto firstHalfOverwritten = [&] {
        const std::vector<char> bytes = ReadFile(WorkFile("Tovrik.raw"));
        return bytes.size() >= HalfBufferBytes + 4 &&
               FrameAt(bytes, HalfBufferBytes - 4) > FrameAt(bytes, HalfBufferBytes);
    };
    const Clock::time_point limit = Clock::now() + 60s;
    while (!firstHalfOverwritten() && Clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1s);
    child->KillAndWait();
    const std::uint64_t unreadWhileRecording = source.droppedFrames() - unreadBeforeRecording;
    const std::vector<char> ring = ReadFile(WorkFile("Tovrik.raw"));
    ASSERT_EQ(ring.size(), 3 * std::size_t{HalfBufferBytes});
    // Where the newest audio ends and the oldest begins.
    std::size_t oldest = 0;
    for (std::size_t at = BlockBytes; at < ring.size() && oldest == 0; at += BlockBytes)
        if (FrameAt(ring, at) < FrameAt(ring, at - 4))
            oldest = at;
    ASSERT_NE(oldest, 0u) << "the ring had wrapped";

    Restart(true);
    const std::vector<char> kept = ReadFile(state().CaptureFileName);
    std::vector<char> inOrder(ring.begin() + static_cast<std::ptrdiff_t>(oldest), ring.end());
    inOrder.insert(inOrder.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(oldest));
    EXPECT_TRUE(kept == inOrder) << "the kept file is the ring from its oldest Block on, "
                                 << kept.size() << " bytes";
    // In order without a repeat; frames may be missing only where the
    // source dropped them because the child, held up by a busy machine, did
    // not read in time.
    const Continuity continuity = ContinuityOf(kept);
    std::uint64_t missing = 0;
    for (long long gap : continuity.gaps) {
        EXPECT_GT(gap, 0) << "a frame out of order";
        missing += static_cast<std::uint64_t>(std::max(gap, 0LL));
    }
    EXPECT_EQ(continuity.repeats, 0);
    EXPECT_LE(missing, unreadWhileRecording) << continuity.gaps.size() << " gaps";
    EXPECT_EQ(state().LengthBlocks, 3 * BlocksPerHalf);
    EXPECT_FALSE(fs::exists(WorkFile("Tovrik.raw")));
    EXPECT_FALSE(fs::exists(WorkFile("Tovrik.ring")));
}

TEST_F(RecorderCrash, SecondStartOnTheWorkFolder_SaysSoAndLeavesTheRunningRecordingAlone) {
    std::unique_ptr<RecordingChild> first = StartRecordingChild();
    ASSERT_NE(first, nullptr);
    const fs::path capture = WorkFile("Tovrik.raw");
    const Clock::time_point limit = Clock::now() + 30s;
    while (SizeOf(capture) < HalfBufferBytes && Clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    const std::optional<FileIdentity> live = IdentityOfPath(capture.string());
    ASSERT_TRUE(live);

    // The second start has an input of its own; it must not get to use it.
    const int otherInput = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(otherInput, 0);
    {
        RecordingChild second(ProgramPath(), folder / "appdata", folder / "tmp",
                              folder / "second.log", otherInput);
        const std::optional<std::string> answer = second.WaitFor("running ", 90s);
        ASSERT_TRUE(answer) << Joined(second.Lines());
        EXPECT_NE(answer->find(WorkFile("").parent_path().string()), std::string::npos) << *answer;
        const int status = second.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(otherInput);

    EXPECT_EQ(IdentityOfPath(capture.string()), live) << "the live capture was not renamed";
    EXPECT_TRUE(KeptFiles().empty()) << "nothing of the running recorder counts as left over";
    const std::uintmax_t before = SizeOf(capture);
    while (SizeOf(capture) <= before && Clock::now() < limit + 30s)
        std::this_thread::sleep_for(20ms);
    EXPECT_GT(SizeOf(capture), before) << "the first recording goes on into its file";

    first->Send("stop");
    ASSERT_TRUE(first->WaitFor("stopped", 20s)) << Joined(first->Lines());
    const std::vector<char> raw = ReadFile(capture);
    const Continuity continuity = ContinuityOf(raw);
    EXPECT_TRUE(continuity.gaps.empty() && continuity.repeats == 0)
        << continuity.gaps.size() << " gaps, " << continuity.repeats << " repeats";
    first->Send("quit");
    EXPECT_TRUE(first->WaitFor("bye", 20s));
    first->Wait();
    EXPECT_FALSE(fs::exists(capture)) << "the recorder deletes its own capture file at close";
}

struct HoldCase {
    const char* name;
    std::chrono::milliseconds hold;
};

class RecorderHeld : public RecorderCrash, public testing::WithParamInterface<HoldCase> {};

TEST_P(RecorderHeld, StopReportsAboutTheTimeHeldAndTheFileHoldsOnlyRealInputInOrder) {
    std::unique_ptr<RecordingChild> child = StartRecordingChild();
    ASSERT_NE(child, nullptr);
    std::this_thread::sleep_for(2500ms);
    child->Signal(SIGSTOP);
    std::this_thread::sleep_for(GetParam().hold);
    child->Signal(SIGCONT);
    std::this_thread::sleep_for(2500ms);
    child->Send("stop");
    ASSERT_TRUE(child->WaitFor("stopped", 20s)) << Joined(child->Lines());
    // Closing the recorder deletes its capture file.
    const std::vector<char> raw = ReadFile(WorkFile("Tovrik.raw"));
    child->Send("quit");
    EXPECT_TRUE(child->WaitFor("bye", 20s));
    child->Wait();

    std::vector<std::string> messages;
    for (const std::string& line : child->Lines())
        if (line.starts_with("message "))
            messages.push_back(line.substr(8));
    ASSERT_EQ(messages.size(), 1u) << Joined(child->Lines());
    std::cout << "[ measured ] held " << GetParam().hold.count() << " ms: " << messages[0] << "\n";
    std::smatch match;
    const std::regex expected(
        R"(Input lost during recording: (\d+\.\d) s in 1 place \(first at 00:00:0[1-4]\)\.)");
    ASSERT_TRUE(std::regex_match(messages[0], match, expected)) << messages[0];
    const double reported = std::stod(match[1]);
    const double held = std::chrono::duration<double>(GetParam().hold).count();
    // The device keeps its newest Backlog for when the process goes on.
    const double kept = std::chrono::duration<double>(test::PacedRawSource::Backlog).count();
    EXPECT_GE(reported, held - kept - 0.2);
    EXPECT_LE(reported, held + 0.1);

    ASSERT_GT(raw.size(), 0u);
    // The source drops its oldest frames while nobody reads: the input goes
    // on in order past one gap, or a few close together as the reading
    // catches up.
    const Continuity continuity = ContinuityOf(raw);
    std::string listed;
    long long missing = 0;
    for (long long gap : continuity.gaps) {
        listed += std::to_string(gap) + " ";
        missing += gap;
    }
    ASSERT_FALSE(continuity.gaps.empty());
    EXPECT_LE(continuity.gaps.size(), 3u) << listed;
    for (long long gap : continuity.gaps)
        EXPECT_GT(gap, 0) << "a frame out of order; gaps: " << listed;
    EXPECT_LE(continuity.repeats, 1) << "stale frames of the test's device, at most once";
    EXPECT_NEAR(static_cast<double>(missing) / CaptureRate, reported, 0.15) << listed;
}

INSTANTIATE_TEST_SUITE_P(Holds, RecorderHeld,
                         testing::Values(HoldCase{"OneSecond", 1000ms},
                                         HoldCase{"FiveSeconds", 5000ms}),
                         [](const testing::TestParamInfo<HoldCase>& info) {
                             return info.param.name;
                         });

struct EndSignalCase {
    const char* name;
    int signal;
};

class RecorderSignalled : public RecorderCrash,
                          public testing::WithParamInterface<EndSignalCase> {};

// The signal comes well after a ring half went to the disk, so that the
// ring holds more than a second of the recording: only a stop that drains
// it keeps that.
TEST_P(RecorderSignalled, EndsAsStopDoesAndTheNextStartOffersEveryBlockDelivered) {
    std::unique_ptr<RecordingChild> child = StartRecordingChild();
    ASSERT_NE(child, nullptr);
    const Clock::time_point limit = Clock::now() + 30s;
    while (SizeOf(WorkFile("Tovrik.raw")) < HalfBufferBytes && Clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1500ms);
    const std::uint64_t delivered = source.framesDelivered();
    child->Signal(GetParam().signal);
    const int status = child->Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<char> raw = ReadFile(WorkFile("Tovrik.raw"));
    ASSERT_GE(raw.size(), HalfBufferBytes + BlockBytes);
    EXPECT_EQ(raw.size() % BlockBytes, 0u);
    const std::uint64_t last = FrameAt(raw, raw.size() - 4);
    // Not yet in a complete Block when the signal came: the device's buffer
    // (the source's Backlog), the Block being filled and one delivery.
    const std::uint64_t inFlight =
        CaptureRate * test::PacedRawSource::Backlog.count() / 1000 + 2 * FramesPerBlock;
    std::cout << "[ measured ] " << GetParam().name << ": " << delivered - last - 1
              << " frames delivered before the signal were not kept\n";
    EXPECT_LE(delivered, last + 1 + inFlight);
    const Continuity continuity = ContinuityOf(raw);
    EXPECT_TRUE(continuity.gaps.empty() && continuity.repeats == 0)
        << continuity.gaps.size() << " gaps";

    Restart(true);
    EXPECT_EQ(ReadFile(state().CaptureFileName), raw);
    EXPECT_EQ(state().LengthBlocks, raw.size() / BlockBytes);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecorderSignalled,
                         testing::Values(EndSignalCase{"SIGTERM", SIGTERM},
                                         EndSignalCase{"SIGHUP", SIGHUP},
                                         EndSignalCase{"SIGINT", SIGINT}),
                         [](const testing::TestParamInfo<EndSignalCase>& info) {
                             return info.param.name;
                         });

// An X server of the test's own on a display it picks (-displayfd), which
// the test can take away.
class PrivateXServer {
public:
    PrivateXServer() {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("pipe failed");
        const std::string displayFd = std::to_string(ends[1]);
        const char* argv[] = {"Xvfb",     "-displayfd", displayFd.c_str(), "-screen",
                              "0",        "800x600x24", "-nolisten",       "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        std::string number;
        char c = 0;
        pollfd ready{ends[0], POLLIN, 0};
        while (spawned == 0 && poll(&ready, 1, 20000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb did not start");
        display_ = ":" + number;
    }
    ~PrivateXServer() { Stop(); }

    const std::string& Display() const { return display_; }
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Qt's X11 layer ends the process with exit(1) when the connection to the
// display breaks; the ring's audio must reach the file first.
TEST_F(RecorderCrash, DisplayGoneWhileRecording_TheRingIsDrainedBeforeTheProcessEnds) {
    PrivateXServer server;
    std::unique_ptr<RecordingChild> child = StartRecordingChild({}, server.Display());
    ASSERT_NE(child, nullptr);
    const Clock::time_point limit = Clock::now() + 30s;
    while (SizeOf(WorkFile("Tovrik.raw")) < HalfBufferBytes && Clock::now() < limit)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1500ms);
    const std::uint64_t delivered = source.framesDelivered();
    server.Stop();
    const int status = child->Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "the child ends through exit()";

    const std::vector<char> raw = ReadFile(WorkFile("Tovrik.raw"));
    ASSERT_GE(raw.size(), HalfBufferBytes + BlockBytes);
    const std::uint64_t last = FrameAt(raw, raw.size() - 4);
    const std::uint64_t inFlight =
        CaptureRate * test::PacedRawSource::Backlog.count() / 1000 + 2 * FramesPerBlock;
    std::cout << "[ measured ] display gone: " << delivered - last - 1
              << " frames delivered before were not kept\n";
    EXPECT_LE(delivered, last + 1 + inFlight);
    Restart(true);
    EXPECT_EQ(ReadFile(state().CaptureFileName), raw);
}

} // namespace
} // namespace tovrik
