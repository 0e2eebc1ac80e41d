// Both programs as built answer --help and --version on the terminal and end,
// without a display: no window is opened for them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace tovrik::test {
namespace {

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs a program of the build with no display to open a window on.
ProgramRun RunWithoutDisplay(const std::string& program, const std::string& option) {
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 '" +
        std::string(TOVRIK_BUILD_FOLDER) + "/" + program + "' " + option + " 2>/dev/null";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> chunk{};
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe))
        run.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ProgramOptions, HelpAndVersionPrintAndExitWithoutOpeningAWindow) {
    const struct {
        const char* program;
        const char* name;
    } programs[] = {{"recorder/TovrikRecorder", "TovrikRecorder"},
                    {"board/Jinglepad", "Jinglepad"}};
    for (const auto& p : programs) {
        const ProgramRun version = RunWithoutDisplay(p.program, "--version");
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.output, std::string(p.name) + " " + TOVRIK_VERSION + "\n");
        const ProgramRun help = RunWithoutDisplay(p.program, "--help");
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_EQ(help.output.rfind(std::string("Usage: ") + p.name + " ", 0), 0u) << help.output;
        EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
    }
}

} // namespace
} // namespace tovrik::test
