// The benchmarks' folder for their input and output files. Used by every
// benchmark program.
#pragma once

#include <filesystem>
#include <string>

namespace tovrik {

// The folder a benchmark keeps its input and output files in: the one an
// environment variable names (run.sh sets it and hands the same files to the
// reference tools), or else a fresh folder under the system's temporary
// folder, removed when the BenchFolder goes.
class BenchFolder {
public:
    // Throws FileError when a fresh folder cannot be created.
    BenchFolder(const char* environmentVariable, const char* prefix);
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string operator/(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    bool owned_ = false;
};

} // namespace tovrik
