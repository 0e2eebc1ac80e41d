#include "recorder/platform/QtSystem.h"

#include <QCoreApplication>

#include <sys/utsname.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace tovrik {

std::string xdgDataHome(const char* xdgDataHomeVariable, const char* homeVariable) {
    if (xdgDataHomeVariable && std::filesystem::path(xdgDataHomeVariable).is_absolute())
        return xdgDataHomeVariable;
    if (homeVariable && *homeVariable)
        return (std::filesystem::path(homeVariable) / ".local" / "share").string();
    return {};
}

int majorVersionOf(std::string_view release) {
    int major = 0;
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

std::int64_t QtSystem::freeBytes() {
    std::error_code error;
    const std::filesystem::space_info space =
        std::filesystem::space(std::filesystem::current_path(error), error);
    return error ? 0 : static_cast<std::int64_t>(space.available);
}

int QtSystem::osMajorVersion() {
    utsname names{};
    if (uname(&names) != 0)
        return 0;
    return majorVersionOf(names.release);
}

} // namespace tovrik
