// The recorder as installed by `cmake --install`, started by a user who
// cannot write the installation prefix (nobody; the test runs as root): it
// starts, records from the ALSA test device, saves an MP3 through the
// installed encoder library, and keeps its settings across a restart.
//
// The program is driven from outside, as a user would drive it: clicks and
// key presses sent by xdotool to its window on a private Xvfb with Openbox.
// The program has no hook for tests, and running the installed files is the
// only way to check what the install rules and the program's own path
// lookups do together. Every wait is a bounded poll of what the user would
// see: windows of the program, files in its folders.
#include "tests/desktop/XDesktop.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/DecodedMp3.h"
#include "tests/support/PacedRawSource.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovrik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t BytesPerSecond = 44100 * 4;
// The recorder keeps and saves whole Blocks of 100 ms.
constexpr std::uintmax_t BlockBytes = BytesPerSecond / 10;

// A 440 Hz tone at half scale on both channels.
StereoSample Tone(std::uint64_t frame) {
    const double phase = 2 * std::numbers::pi * 440.0 * static_cast<double>(frame) / 44100.0;
    const auto value = static_cast<std::int16_t>(std::lround(16384 * std::sin(phase)));
    return {value, value};
}

// Runs a shell command to its end; its standard output, or nullopt when it
// failed.
std::optional<std::string> RunShell(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    while (const std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uintmax_t SizeOf(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

std::string IniValue(const fs::path& file, const char* key) {
    return QSettings(QString::fromStdString(file.string()), QSettings::IniFormat)
        .value(key)
        .toString()
        .toStdString();
}

// A program started as another user, its output going to a log file. It is
// killed when the object goes, or when the test process dies.
class UserProcess {
public:
    UserProcess(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const passwd& user, int keepDescriptor,
                const fs::path& log) {
        // Everything the child needs is prepared here: between fork and exec
        // a process with threads may only make system calls.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        const int logDescriptor =
            open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logDescriptor < 0)
            throw std::runtime_error("cannot open " + log.string());
        const uid_t uid = user.pw_uid;
        const gid_t gid = user.pw_gid;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(logDescriptor, STDOUT_FILENO);
            dup2(logDescriptor, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != keepDescriptor)
                    close(fd);
            if (keepDescriptor >= 0)
                fcntl(keepDescriptor, F_SETFD, 0);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
            // After the change of user: a change of credentials clears it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(logDescriptor);
        if (pid_ < 0)
            throw std::runtime_error("cannot fork");
    }
    ~UserProcess() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    UserProcess(const UserProcess&) = delete;
    UserProcess& operator=(const UserProcess&) = delete;

    pid_t pid() const { return pid_; }

    bool running() {
        if (status_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }

    // The exit code once the process has ended by itself within the limit.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        WaitUntil([&] { return !running(); }, limit);
        if (!status_ || !WIFEXITED(*status_))
            return std::nullopt;
        return WEXITSTATUS(*status_);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A top-level window shown on the display.
struct Window {
    std::string id;
    std::string name;
    bool operator==(const Window&) const = default;
};

class InstalledRecorder : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "running the installed program as another user needs root";
        if (!RunShell("command -v Xvfb >/dev/null"))
            GTEST_SKIP() << "Xvfb is not installed";
        for (const char* tool : {"xdotool", "openbox"})
            ASSERT_TRUE(RunShell(std::string("command -v ") + tool + " >/dev/null"))
                << tool << " is not installed (scripts/install-deps.sh --test)";
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr) << "no user nobody";
        user = *nobody;

        // The user passes through the test's folders to the prefix, the
        // ALSA configuration and its home; it owns only its home and the
        // folder it saves into.
        const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(dir.path(), readable);
        fs::permissions(alsa.configFile().parent_path(), readable);
        fs::permissions(alsa.configFile(), readable & ~fs::perms::owner_exec &
                                               ~fs::perms::group_exec & ~fs::perms::others_exec);
        for (const fs::path& folder : {home, runtime, saves}) {
            fs::create_directory(folder);
            ASSERT_EQ(chown(folder.c_str(), user.pw_uid, user.pw_gid), 0);
        }
        fs::permissions(runtime, fs::perms::owner_all);

        const fs::path installLog = dir / "install.log";
        ASSERT_TRUE(RunShell("umask 022 && '" + std::string(TOVRIK_CMAKE) + "' --install '" +
                             TOVRIK_BUILD_FOLDER + "' --prefix '" + prefix.string() + "' >'" +
                             installLog.string() + "' 2>&1"))
            << ReadText(installLog);
        // The user cannot write beside the installed program.
        struct stat bin {};
        ASSERT_EQ(stat((prefix / "bin").c_str(), &bin), 0);
        ASSERT_TRUE(bin.st_uid != user.pw_uid && (bin.st_mode & S_IWOTH) == 0);

        try {
            desktop = std::make_unique<XDesktop>();
        } catch (const std::runtime_error& error) {
            FAIL() << error.what();
        }
    }

    void TearDown() override {
        if (HasFailure()) {
            if (desktop)
                std::cerr << "Windows shown: " << Names(VisibleWindows()) << "\n";
            std::cerr << "The recorder's output:\n" << ReadText(log) << "\n";
        }
        recorder.reset();
        desktop.reset();
    }

    // Starts the installed recorder as the user and waits for its window.
    void StartRecorder() {
        std::vector<std::string> environment{
            "HOME=" + home.string(), "XDG_CONFIG_HOME=" + configHome.string(),
            "XDG_DATA_HOME=" + dataHome.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
            "PATH=" + std::string(std::getenv("PATH")), "LANG=C.UTF-8",
            "DISPLAY=" + desktop->display(), "QT_QPA_PLATFORM=xcb",
            "ALSA_CONFIG_PATH=" + alsa.configFile().string(),
            // Leaks are checked by the tests that run the code in process;
            // here the exit code must say how the program ended.
            "ASAN_OPTIONS=detect_leaks=0"};
        for (const char* name : {"PULSE_SERVER", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        recorder = std::make_unique<UserProcess>(
            std::vector<std::string>{(prefix / "bin" / "TovrikRecorder").string()}, environment,
            user, source.inputDescriptor(), log);
        ASSERT_TRUE(
            WaitUntil([&] { return !VisibleWindows().empty() || !recorder->running(); }, 30s))
            << "no window in time";
        ASSERT_TRUE(recorder->running()) << "the recorder ended at start";
        const std::vector<Window> shown = VisibleWindows();
        ASSERT_EQ(shown.size(), 1u) << Names(shown);
        ASSERT_EQ(shown.front().name, "Tovrik Recorder");
        mainWindow = shown.front();
        const int height = WindowSize(mainWindow).second;
        // The client area has a fixed size; the menu bar takes what is left.
        menuBarHeight = height - ClientHeightAboveStatusBar - StatusBarHeight;
        ASSERT_GT(menuBarHeight, 10) << "window height " << height;
        // The input device opens with the first status tick, a moment after
        // the window shows: the level meter then shows the tone.
        ASSERT_TRUE(WaitUntil([&] { return GreenPixels() > 500; }, 30s))
            << "the level meter shows no input";
    }

    // Pixels of the main window in the level meter's green.
    std::size_t GreenPixels() {
        const XDesktop::Image image =
            desktop->windowImage(static_cast<std::uint32_t>(std::stoul(mainWindow.id)));
        return static_cast<std::size_t>(
            std::count_if(image.pixels.begin(), image.pixels.end(), [](std::uint32_t pixel) {
                const unsigned red = pixel >> 16, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
                return green > 160 && red < 96 && blue < 96;
            }));
    }

    std::optional<std::string> Xdo(const std::string& arguments) {
        return RunShell("DISPLAY=" + desktop->display() + " xdotool " + arguments + " 2>/dev/null");
    }

    // The program's windows that are shown, in the order X lists them.
    std::vector<Window> VisibleWindows() {
        std::vector<Window> windows;
        if (!recorder)
            return windows;
        const std::optional<std::string> ids =
            Xdo("search --onlyvisible --pid " + std::to_string(recorder->pid()));
        std::istringstream lines(ids.value_or(""));
        for (std::string id; std::getline(lines, id);) {
            std::string name = Xdo("getwindowname " + id).value_or("");
            if (name.ends_with('\n'))
                name.pop_back();
            windows.push_back({id, name});
        }
        return windows;
    }

    static std::string Names(const std::vector<Window>& windows) {
        std::string names;
        for (const Window& window : windows)
            names += "\"" + window.name + "\" ";
        return names;
    }

    // Waits for a window beside the main one (a menu, a box, a dialog) and
    // returns it.
    std::optional<Window> WaitForOtherWindow() {
        std::optional<Window> other;
        WaitUntil(
            [&] {
                for (const Window& window : VisibleWindows())
                    if (window.id != mainWindow.id)
                        other = window;
                return other.has_value();
            },
            15s);
        return other;
    }

    // Waits until the main window is the only one left.
    bool WaitForMainWindowAlone() {
        return WaitUntil([&] { return VisibleWindows() == std::vector{mainWindow}; }, 30s);
    }

    // A click into the main window's client area, below the menu bar.
    void Click(int x, int y) {
        ASSERT_TRUE(Xdo("mousemove --window " + mainWindow.id + " " + std::to_string(x) + " " +
                        std::to_string(y + menuBarHeight) + " click 1" + ParkPointer));
    }

    // Opens the File menu with F10 and clicks one of its three items
    // (0: Save As, 1: open the folder, 2: Exit).
    void FileMenuItem(int item) {
        // An item greyed out (Save As while the stop is still being handled)
        // is enabled when the menu opens again.
        std::optional<Window> menu;
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (menu) {
                    Xdo("key Escape");
                    WaitForMainWindowAlone();
                }
                EXPECT_TRUE(Xdo("windowactivate --sync " + mainWindow.id + " key F10"));
                menu = WaitForOtherWindow();
                return !menu || ItemEnabled(*menu, item);
            },
            15s))
            << "the File menu's item " << item << " stays greyed out";
        ASSERT_TRUE(menu) << "no File menu";
        const auto [width, height] = WindowSize(*menu);
        ASSERT_TRUE(Xdo("mousemove --window " + menu->id + " " + std::to_string(width / 2) + " " +
                        std::to_string(height * (2 * item + 1) / 6) + " click 1" + ParkPointer));
    }

    // Whether an item of the File menu shows its text in black rather than
    // greyed out.
    bool ItemEnabled(const Window& menu, int item) {
        const XDesktop::Image image =
            desktop->windowImage(static_cast<std::uint32_t>(std::stoul(menu.id)));
        const auto band = image.pixels.begin() + image.width * (image.height * item / 3);
        const auto dark =
            std::count_if(band, band + image.width * (image.height / 3), [](std::uint32_t pixel) {
                return (pixel >> 16) < 64 && ((pixel >> 8) & 0xFF) < 64 && (pixel & 0xFF) < 64;
            });
        return dark > 20;
    }

    std::pair<int, int> WindowSize(const Window& window) {
        std::istringstream geometry(Xdo("getwindowgeometry --shell " + window.id).value_or(""));
        std::pair<int, int> size;
        for (std::string line; std::getline(geometry, line);) {
            if (line.starts_with("WIDTH="))
                size.first = std::stoi(line.substr(6));
            if (line.starts_with("HEIGHT="))
                size.second = std::stoi(line.substr(7));
        }
        return size;
    }

    // Picks the item below the current one of the recording-mode list.
    void NextRecordingMode() {
        Click(80, 280);
        ASSERT_TRUE(WaitForOtherWindow()) << "the recording-mode list did not open";
        ASSERT_TRUE(Xdo("key --delay 100 Down Return"));
        ASSERT_TRUE(WaitForMainWindowAlone()) << Names(VisibleWindows());
    }

    // Records until the capture file holds at least the given length, and
    // returns its final size.
    std::uintmax_t Record(std::chrono::milliseconds length) {
        const fs::path capture = workFolder / "Tovrik.raw";
        const auto least = static_cast<std::uintmax_t>(length.count()) * BytesPerSecond / 1000;
        Click(RecordX, ButtonMiddleY);
        const bool recorded = WaitUntil([&] { return SizeOf(capture) >= least; }, length + 10s);
        Click(StopX, ButtonMiddleY);
        EXPECT_TRUE(recorded) << SizeOf(capture) << " bytes recorded; windows "
                              << Names(VisibleWindows());
        // The stop drains what the device still holds.
        std::uintmax_t size = 0;
        WaitUntil(
            [&] {
                const std::uintmax_t last = std::exchange(size, SizeOf(capture));
                return size == last && size >= least;
            },
            5s);
        return size;
    }

    // File > Save As (the first item), the name typed into the dialog;
    // returns once the save into the file has ended.
    void SaveAs(const std::string& name, const fs::path& file) {
        FileMenuItem(0);
        std::optional<Window> dialog;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const Window& window : VisibleWindows())
                    if (window.name == "Save As")
                        dialog = window;
                return dialog.has_value();
            },
            15s))
            << "no Save As dialog; windows " << Names(VisibleWindows());
        ASSERT_TRUE(Xdo("windowactivate --sync " + dialog->id + " type --delay 10 '" + name + "'"));
        ASSERT_TRUE(Xdo("key Return"));
        // The progress window comes and goes, the file grows: the save has
        // ended when both have stayed still for a while. A box staying up is
        // a failure.
        std::uintmax_t size = 0;
        int stillPolls = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const bool alone = VisibleWindows() == std::vector{mainWindow};
                const std::uintmax_t last = std::exchange(size, SizeOf(file));
                stillPolls = alone && size > 0 && size == last ? stillPolls + 1 : 0;
                return stillPolls == 5;
            },
            30s))
            << "the save did not end; windows " << Names(VisibleWindows()) << ", " << size
            << " bytes in " << file;
    }

    // File > Exit (the last item); the program must end cleanly.
    void Exit() {
        FileMenuItem(2);
        EXPECT_EQ(recorder->waitForExit(20s), 0)
            << "the recorder did not end cleanly; windows " << Names(VisibleWindows());
    }

    // After a click the pointer leaves the window, so that no tooltip
    // comes up to be taken for a menu or a box.
    static constexpr const char* ParkPointer = " mousemove 0 0";

    // The main window's fixed layout, in client coordinates below the menu
    // bar.
    static constexpr int ClientHeightAboveStatusBar = 301;
    static constexpr int StatusBarHeight = 22;
    static constexpr int ButtonMiddleY = 268 + 12;
    static constexpr int RecordX = 232 + 33;
    static constexpr int StopX = 308 + 33;

    TempDir dir;
    fs::path prefix = dir / "prefix";
    fs::path home = dir / "home";
    fs::path configHome = home / "config";
    fs::path dataHome = home / "data";
    fs::path runtime = home / "runtime";
    fs::path workFolder = dataHome / "Tovrik Recorder";
    fs::path settings = configHome / "TovrikRecorder" / "TovrikRecorder.INI";
    // A folder other than the home folder, the first run's default.
    fs::path saves = dir / "saves";
    fs::path log = dir / "recorder.log";
    passwd user{};
    PacedRawSource source{Tone};
    AlsaTestConfig alsa{AlsaTestConfig::InputDescriptor{source.inputDescriptor()}};
    std::unique_ptr<XDesktop> desktop;
    std::unique_ptr<UserProcess> recorder;
    Window mainWindow;
    int menuBarHeight = 0;
};

TEST_F(InstalledRecorder, RecordsSavesAnMp3AndKeepsItsSettingsAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(StartRecorder());
    // The program's folder is not the user's: the work folder is in the
    // user's data folder.
    EXPECT_TRUE(fs::is_directory(workFolder));
    EXPECT_FALSE(fs::exists(prefix / "bin" / "Temp"));

    ASSERT_NO_FATAL_FAILURE(NextRecordingMode());
    ASSERT_GE(Record(2000ms), 2 * BytesPerSecond);
    const fs::path saved = saves / "take.mp3";
    ASSERT_NO_FATAL_FAILURE(SaveAs(saved.string(), saved));
    // The program handled the Stop before the menu click that opened the
    // dialog, so the capture file now holds the whole recording; on a busy
    // machine its size right after the Stop click may still grow.
    const std::uintmax_t captured = SizeOf(workFolder / "Tovrik.raw");
    ASSERT_NO_FATAL_FAILURE(Exit());

    // The recording, encoded by the installed library.
    const DecodedMp3 mp3 = DecodeMp3File(saved.string());
    EXPECT_EQ(mp3.rate, 44100);
    EXPECT_EQ(mp3.channels, 2);
    const std::size_t savedFrames = captured / BlockBytes * BlockBytes / 4;
    // The decoder also gives the encoder's delay and the last MP3 frame's
    // padding.
    EXPECT_GE(mp3.frames(), savedFrames);
    EXPECT_LT(mp3.frames(), savedFrames + 3 * 1152);
    std::int16_t peak = 0;
    for (const std::int16_t sample : mp3.samples)
        peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(sample)));
    EXPECT_GT(peak, 12000) << "the tone did not reach the file";

    // The settings went to the user's configuration folder.
    EXPECT_FALSE(fs::exists(prefix / "bin" / "TovrikRecorder.INI"));
    ASSERT_TRUE(fs::exists(settings));
    EXPECT_EQ(IniValue(settings, "Output Folder/Name"), saves.string()) << ReadText(settings);
    EXPECT_EQ(IniValue(settings, "Recording Mode/Index"), "1") << ReadText(settings);

    // A second run reads them back: the Save As dialog opens in the folder
    // of the last save, and the recording mode is written back unchanged.
    ASSERT_NO_FATAL_FAILURE(StartRecorder());
    ASSERT_GE(Record(1500ms), 1500 * BytesPerSecond / 1000);
    ASSERT_NO_FATAL_FAILURE(SaveAs("again", saves / "again.mp3"));
    ASSERT_NO_FATAL_FAILURE(Exit());
    EXPECT_EQ(IniValue(settings, "Recording Mode/Index"), "1") << ReadText(settings);
}

} // namespace
} // namespace tovrik::test
