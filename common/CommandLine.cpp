// --help and --version of both programs.
#include "common/CommandLine.h"

#include <cstdio>

namespace tovrik {

std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& arguments,
                                             const ProgramIdentity& program) {
    // The first option found decides, so "--version --help" prints the version.
    for (const std::string& argument : arguments) {
        // What follows "--" is not read as an option, so "Jinglepad -- --help" starts the program.
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h")
            return "Usage: " + program.Name + " [--help | --version]\n" + program.Summary +
                   "\n\n"
                   "  -h, --help     show this help and exit\n"
                   "  -v, --version  show the version and exit\n\n" +
                   program.Usage + "\n";
        if (argument == "--version" || argument == "-v")
            return program.Name + " " + program.Version + "\n";
    }
    return std::nullopt;
}

std::optional<int> AnswerCommandLine(int argc, char** argv, const ProgramIdentity& program) {
    // argv[0] is the command and is skipped; with argc 0 the range is empty and the program
    // starts.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::optional<std::string> answer = CommandLineAnswer(arguments, program);
    if (!answer)
        return std::nullopt;
    // A failed write or flush ends the program with status 1 instead of 0.
    const bool written = std::fputs(answer->c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

} // namespace tovrik
