/*
 * Reads a whole file as raw bytes and lists a folder's entry names.
 */
#include "tests/support/FileContents.h"

#include <fstream>
#include <iterator>

namespace tovrik::test {

std::string ReadText(const std::filesystem::path& path) {
    // Binary mode keeps line endings exactly as written.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace tovrik::test
