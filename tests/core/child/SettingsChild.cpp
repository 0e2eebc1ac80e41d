// Writes the settings file over and over, for the test that kills it in the
// middle of a write: two versions by turns, colour scheme 2 and 4, each with
// a long output folder so that a write takes a while. Says "writing" on
// standard output once the first write is done.
//
// Argument: the settings file.
#include "recorder/core/Settings.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: settings_child INI\n";
        return 2;
    }
    using namespace tovrik;
    SharedState state;
    state.OutputFolder = "/music/" + std::string(16384, 'f');
    for (long write = 0;; ++write) {
        state.ColorScheme = write % 2 == 0 ? 2 : 4;
        WriteSettings(state, argv[1], 0);
        if (write == 0)
            std::cout << "writing" << std::endl;
    }
}
