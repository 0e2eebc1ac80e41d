/*
 * Picks a benchmark's folder: the one an environment variable names when it is set and non-empty,
 * else a new temporary folder that is made here and deleted on destruction.
 */
#include "BenchFolder.h"

#include "recorder/core/FileStream.h"

#include <cstdlib>
#include <system_error>

namespace tovrik {

BenchFolder::BenchFolder(const char* environmentVariable, const char* prefix) {
    if (const char* shared = std::getenv(environmentVariable); shared && *shared) {
        path_ = shared;
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp rewrites the trailing XXXXXX in pattern's own buffer, so pattern then holds the
    // created folder's path.
    if (!::mkdtemp(pattern.data()))
        throw FileError("Cannot create a folder from \"" + pattern + "\"");
    path_ = pattern;
    owned_ = true;
}

BenchFolder::~BenchFolder() {
    std::error_code ignored;
    // Only a folder made here is removed, and removal errors go to ignored instead of throwing.
    if (owned_)
        std::filesystem::remove_all(path_, ignored);
}

} // namespace tovrik
