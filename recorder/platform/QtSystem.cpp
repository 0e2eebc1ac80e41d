/*
 * Supplies system facts on Linux: the program path from Qt, the data and configuration folders
 * from the XDG variables with a home-folder default, free space from std::filesystem, and the
 * kernel's major version from uname. The folder helpers take the variable values as arguments, and
 * only the QtSystem methods read them with getenv.
 */
#include "recorder/platform/QtSystem.h"

#include <QCoreApplication>

#include <sys/utsname.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace tovrik {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder, else nothing.
std::string xdgBaseFolder(const char* variable, const char* homeVariable,
                          const std::filesystem::path& underHome) {
    // Only an absolute value counts, so with XDG_DATA_HOME="data" and HOME=/home/u the result is
    // /home/u/.local/share.
    if (variable && std::filesystem::path(variable).is_absolute())
        return variable;
    // A null or empty HOME gives no default, and the caller gets an empty string.
    if (homeVariable && *homeVariable)
        return (std::filesystem::path(homeVariable) / underHome).string();
    return {};
}

} // namespace

std::string xdgDataHome(const char* xdgDataHomeVariable, const char* homeVariable) {
    return xdgBaseFolder(xdgDataHomeVariable, homeVariable,
                         std::filesystem::path(".local") / "share");
}

std::string xdgConfigHome(const char* xdgConfigHomeVariable, const char* homeVariable) {
    return xdgBaseFolder(xdgConfigHomeVariable, homeVariable, ".config");
}

int majorVersionOf(std::string_view release) {
    int major = 0;
    // from_chars stops at the first non-digit, so "6.1.0-18-amd64" gives 6; a leading non-digit or
    // a number too large for int is an error and gives 0.
    const auto [end, error] =
        std::from_chars(release.data(), release.data() + release.size(), major);
    return error == std::errc() ? major : 0;
}

std::string QtSystem::programPath() {
    return QCoreApplication::applicationFilePath().toStdString();
}

std::string QtSystem::appDataFolder() {
    return xdgDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string QtSystem::configFolder() {
    return xdgConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::int64_t QtSystem::freeBytes(const std::string& folder) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    // available counts the bytes an unprivileged process may use; any error, such as a missing
    // folder, reports 0.
    return error ? 0 : static_cast<std::int64_t>(space.available);
}

int QtSystem::osMajorVersion() {
    utsname names{};
    if (uname(&names) != 0)
        return 0;
    return majorVersionOf(names.release);
}

} // namespace tovrik
