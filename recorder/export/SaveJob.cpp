#include "recorder/export/SaveJob.h"

#include <filesystem>
#include <system_error>

namespace tovrik {

std::string SameFileRefusal(const SaveJob& job, const std::vector<std::string>& workFiles) {
    const std::optional<FileIdentity> output = IdentityOfPath(job.OutputPath);
    if (!output)
        return {};
    const std::string refusal = "Cannot save to \"" + job.OutputPath + "\": ";
    for (const SourceRun& run : job.Runs)
        if (run.Source && run.Source->identity() == output)
            return refusal + "it is \"" + run.SourceName + "\", which holds the audio being saved.";
    for (const std::string& workFile : workFiles)
        if (IdentityOfPath(workFile) == output)
            return refusal + "it is the work file \"" + workFile + "\".";
    return {};
}

void RemovePartialOutput(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored))
        std::filesystem::remove(path, ignored);
}

} // namespace tovrik
