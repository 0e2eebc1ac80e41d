// Tests of the system facts from Qt and the C library.

#include "recorder/platform/QtSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrik {
namespace {

// XDG_DATA_HOME is used only when it is set and absolute, even if HOME is unset. An unset, empty
// or relative value falls back to HOME plus "/.local/share". With no usable HOME either, the
// answer is empty.
TEST(XdgDataHome, PrefersAnAbsoluteXdgDataHomeElseTheHomeFolder) {
    const struct {
        const char* xdgDataHome;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/data/user", "/home/user", "/data/user"},
        {nullptr, "/home/user", "/home/user/.local/share"},
        {"", "/home/user", "/home/user/.local/share"},
        {"relative/data", "/home/user", "/home/user/.local/share"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"/data/user", nullptr, "/data/user"},
    };
    // Null values are printed as "(unset)", because streaming a null char pointer is undefined
    // behaviour.
    for (const auto& c : cases)
        EXPECT_EQ(xdgDataHome(c.xdgDataHome, c.home), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " / "
            << (c.home ? c.home : "(unset)");
}

// The same rule as the data folder, with "/.config" as the fallback under HOME.
TEST(XdgConfigHome, PrefersAnAbsoluteXdgConfigHomeElseTheHomeFolder) {
    EXPECT_EQ(xdgConfigHome("/etc/user", "/home/user"), "/etc/user");
    EXPECT_EQ(xdgConfigHome(nullptr, "/home/user"), "/home/user/.config");
    EXPECT_EQ(xdgConfigHome("relative", "/home/user"), "/home/user/.config");
    EXPECT_EQ(xdgConfigHome(nullptr, nullptr), "");
}

// Each folder's own filesystem answers, whatever the working directory is on:
// /proc has no free bytes, the temporary folder has some.
TEST(QtSystemFacts, FreeBytes_AreThoseOfTheFolderAsked) {
    QtSystem system;
    const std::string folders[] = {"/proc", std::filesystem::temp_directory_path().string(),
                                   "/dev/shm"};
    // A folder that does not exist on this machine, such as /dev/shm on some systems, is skipped.
    for (const std::string& folder : folders) {
        if (!std::filesystem::is_directory(folder))
            continue;
        // Other processes can change free space meanwhile, so the answer only has to lie between
        // readings taken just before and just after the call.
        const auto before = std::filesystem::space(folder).available;
        // The answer is cast to the unsigned type that std::filesystem::space reports, so the
        // comparisons below do not mix signedness.
        const auto free = static_cast<std::uintmax_t>(system.freeBytes(folder));
        const auto after = std::filesystem::space(folder).available;
        EXPECT_GE(free, std::min(before, after)) << folder;
        EXPECT_LE(free, std::max(before, after)) << folder;
    }
    // A folder that does not exist gives 0.
    EXPECT_EQ(system.freeBytes("/no/such/folder"), 0);
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    // The old value is copied into a string, because the pointer getenv returns may not stay valid
    // after the setenv below.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value means the variable is unset for the object's life.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Restores the earlier value, or unsets the variable if it had none.
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(QtSystemFacts, AppDataFolderFollowsTheEnvironment) {
    QtSystem system;
    // HOME stays set for all three blocks, while each XDG variable is restored when its block
    // ends, so the blocks do not affect each other.
    ScopedVariable home("HOME", "/home/tester");
    {
        ScopedVariable xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(system.appDataFolder(), "/srv/data");
    }
    {
        ScopedVariable xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(system.appDataFolder(), "/home/tester/.local/share");
    }
    {
        ScopedVariable xdg("XDG_CONFIG_HOME", "/srv/config");
        EXPECT_EQ(system.configFolder(), "/srv/config");
    }
}

TEST(QtSystemFacts, ProgramPathIsTheRunningExecutable) {
    QtSystem system;
    // canonical follows the /proc/self/exe link, so programPath is compared with the real path of
    // the running binary.
    EXPECT_EQ(std::filesystem::path(system.programPath()),
              std::filesystem::canonical("/proc/self/exe"));
}

// Only the leading digits count: "6.1.0-18-amd64" gives 6 and "10.2.3" gives 10. An empty string,
// a non-numeric string, or one that starts with a dot gives 0.
TEST(MajorVersionOf, ReadsTheLeadingNumberOfAKernelRelease) {
    const struct {
        std::string release;
        int expected;
    } cases[] = {
        {"6.1.0-18-amd64", 6}, {"10.2.3", 10}, {"5", 5}, {"", 0}, {"unknown", 0}, {".3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(majorVersionOf(c.release), c.expected) << c.release;
}

} // namespace
} // namespace tovrik
