// A small file system of the test's own, to be filled up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tovrik::test {

// A tmpfs of `bytes` mounted on a fresh temporary folder, unmounted and
// removed when the object goes. Mounting needs root; where it is refused,
// Mounted() is false and Reason() says why, for the test to skip with.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace tovrik::test
