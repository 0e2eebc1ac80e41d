// Where an installed recorder keeps its files, found from the program's path.
// Used by the MP3 writer (the encoder library) and the help file (the manual).
#pragma once

#include <string>

namespace tovrik {

// The program's own library folder when installed (the encoder library lies
// there), e.g. /usr/lib/tovrik-recorder for /usr/bin/TovrikRecorder.
std::string InstalledLibraryFolder(const std::string& programPath);

// The program's own data folder when installed (the manual lies there), e.g.
// /usr/share/tovrik-recorder for /usr/bin/TovrikRecorder.
std::string InstalledDataFolder(const std::string& programPath);

} // namespace tovrik
