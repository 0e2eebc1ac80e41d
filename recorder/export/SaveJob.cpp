#include "recorder/export/SaveJob.h"

#include <filesystem>
#include <system_error>

namespace tovrik {

void RemovePartialOutput(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored))
        std::filesystem::remove(path, ignored);
}

} // namespace tovrik
