/*
 * Creates a uniquely named temporary folder with mkdtemp and tries to mount a tmpfs of the given
 * size on it. A refused mount is recorded in reason_ rather than thrown, leaving a plain empty
 * folder. The destructor unmounts if mounted, then removes the folder, ignoring any errors.
 */
#include "tests/support/SmallFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/mount.h>

namespace tovrik::test {

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrik-fs-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        reason_ =
            std::string("cannot mount a small tmpfs (root is needed): ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_)
        ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tovrik::test
