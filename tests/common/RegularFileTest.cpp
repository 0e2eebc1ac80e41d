// Opening by name refuses all but a regular file, without waiting on a pipe.
#include "common/RegularFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tovrik {
namespace {

// One row per path: the entry's name in the fixture's folder, the link handling, the expected
// failure and the text expected from Reason().
struct OpenCase {
    const char* name;
    LinkAtPath links;
    RegularFile::Failure expected;
    // For SystemError, the text is the system's message for the error, such as the missing file's
    // "No such file or directory".
    const char* reason;
};

class OpenRegularFileTest : public testing::TestWithParam<OpenCase> {
protected:
    // Every case gets a fresh folder holding four entries: a 12-byte file ("twelve bytes"), a
    // folder, a named pipe with no writer, and a symbolic link to the file.
    OpenRegularFileTest() {
        std::ofstream(folder / "file") << "twelve bytes";
        std::filesystem::create_directory(folder / "folder");
        // A failed mkfifo is reported with EXPECT, so the fixture still finishes building the
        // other entries.
        EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
        std::filesystem::create_symlink(folder / "file", folder / "link");
    }

    test::TempDir folder;
};

// A pipe without a writer would block an ordinary open for good: here the
// test would hang instead of failing.
TEST_P(OpenRegularFileTest, OpensOnlyARegularFileAndNeverWaits) {
    const OpenCase& c = GetParam();

    // The caller passes no O_NONBLOCK, yet opening the pipe must not wait for a writer.
    const RegularFile file = OpenRegularFile((folder / c.name).string(), O_RDONLY, c.links);

    EXPECT_EQ(file.Why, c.expected);
    EXPECT_EQ(file.Reason(), c.reason);
    // A failed open leaves no descriptor, so there is nothing to check or close.
    if (c.expected != RegularFile::Failure::None) {
        EXPECT_FALSE(file.IsOpen());
        return;
    }
    ASSERT_TRUE(file.IsOpen());
    // The link case also gives 12, showing that Follow reached the target file.
    EXPECT_EQ(file.Size, 12);
    // Any non-blocking flag used during the open must be cleared before the descriptor is
    // returned.
    EXPECT_EQ(::fcntl(file.Descriptor, F_GETFL) & O_NONBLOCK, 0) << "reads would not wait";
    EXPECT_NE(::fcntl(file.Descriptor, F_GETFD) & FD_CLOEXEC, 0) << "a started program inherits it";
    ::close(file.Descriptor);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenRegularFileTest,
    testing::Values(OpenCase{"file", LinkAtPath::Follow, RegularFile::Failure::None, ""},
                    OpenCase{"pipe", LinkAtPath::Follow, RegularFile::Failure::NotRegularFile,
                             "not a regular file"},
                    OpenCase{"folder", LinkAtPath::Follow, RegularFile::Failure::NotRegularFile,
                             "not a regular file"},
                    OpenCase{"missing", LinkAtPath::Follow, RegularFile::Failure::SystemError,
                             "No such file or directory"},
                    OpenCase{"link", LinkAtPath::Follow, RegularFile::Failure::None, ""},
                    OpenCase{"link", LinkAtPath::Refuse, RegularFile::Failure::SymbolicLink,
                             "it is a symbolic link"}),
    [](const testing::TestParamInfo<OpenCase>& info) {
        // Both link rows are named "link", so the suffix gives the refusing one a distinct name:
        // "link" and "link_LinksRefused".
        return std::string(info.param.name) +
               (info.param.links == LinkAtPath::Refuse ? "_LinksRefused" : "");
    });

} // namespace
} // namespace tovrik
