// The programs' command line: --help and --version are answered on the
// terminal before any window or display is opened. Used by both mains.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovrik {

// What a program says about itself on the terminal.
struct ProgramIdentity {
    std::string Name;    // the command, "TovrikRecorder"
    std::string Version; // "2.4.5"
    std::string Summary; // one line on what it does
    std::string Usage;   // what it does without an option
};

// The text to print for the arguments (argv without the command) when they
// ask for help or the version; the program then ends. Nothing when the
// program is to start: every other argument is left to Qt.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments,
                                             const ProgramIdentity& program);

// The same for main's argc and argv: prints the answer to standard output
// and gives the exit status, or nothing when the program is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv, const ProgramIdentity& program);

} // namespace tovrik
