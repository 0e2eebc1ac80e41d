// --help and --version answer on the terminal; any other argument starts the
// program.
#include "common/CommandLine.h"

#include <gtest/gtest.h>

namespace tovrik {
namespace {

const ProgramIdentity Recorder{"TovrikRecorder", "2.4.5", "Records sound.",
                               "Without an option the window opens."};

// Each row pairs arguments with the expected answer. Where the answer is nullopt, the program is
// left to start. Otherwise only the start of the answer is compared, so rows like "-h" need only
// the usage line.
TEST(CommandLine, AnswersHelpAndVersionAndLeavesEverythingElseToTheProgram) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> answerStart;
    } cases[] = {
        {{}, std::nullopt},
        {{"-platform", "xcb"}, std::nullopt},
        {{"recording.wav"}, std::nullopt},
        {{"--", "--help"}, std::nullopt},
        {{"--version"}, "TovrikRecorder 2.4.5\n"},
        {{"-v"}, "TovrikRecorder 2.4.5\n"},
        {{"--help"}, "Usage: TovrikRecorder [--help | --version]\nRecords sound.\n"},
        {{"-h"}, "Usage: TovrikRecorder"},
        {{"-style", "fusion", "--help", "--version"}, "Usage: TovrikRecorder"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> answer = CommandLineAnswer(c.arguments, Recorder);
        // The ASSERT ends the test at the first mismatch, so answerStart is dereferenced below
        // only when both sides hold a value.
        ASSERT_EQ(answer.has_value(), c.answerStart.has_value())
            << testing::PrintToString(c.arguments);
        if (answer) {
            // If the answer is shorter than the expected start, substr(0, n) returns the whole
            // answer, so the check fails instead of throwing.
            EXPECT_EQ(answer->substr(0, c.answerStart->size()), *c.answerStart)
                << testing::PrintToString(c.arguments);
        }
    }
}

TEST(CommandLine, HelpNamesBothOptionsAndWhatThePlainCommandDoes) {
    // value() throws if "--help" gives no answer, which fails this test too.
    const std::string help = CommandLineAnswer({"--help"}, Recorder).value();
    // The last part includes its newline, so the sentence must end its own line in the help text.
    for (const char* part : {"--help", "--version", "Without an option the window opens.\n"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

} // namespace
} // namespace tovrik
