// What a test finds on disk after the code under test wrote there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tovrik::test {

// The whole content of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// The names of everything in a folder, in no particular order.
std::vector<std::string> Entries(const std::filesystem::path& folder);

} // namespace tovrik::test
