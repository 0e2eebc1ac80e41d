/*
 * Creates a uniquely named folder by letting mkdtemp replace the X's of the pattern in place. The
 * destructor removes the folder with its contents and ignores any error.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>

namespace tovrik::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrik-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tovrik::test
