// FileStream against what may lie at a path instead of a regular file: pipes,
// devices, folders and symbolic links are refused at once, never waited on.
#include "recorder/core/FileStream.h"

#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What the test puts at the path before opening it.
enum class Found { Nothing, Regular, Fifo, Folder, LinkToRegular, DanglingLink, Device };

struct OpenCase {
    const char* name;
    Found found;
    FileStream::Mode mode;
    FileStream::Links links;
    const char* refusal; // nullptr: the open succeeds
};

class FileStreamOpenTest : public ::testing::TestWithParam<OpenCase> {
protected:
    std::string Arrange(Found found) {
        const fs::path path = dir / "file";
        std::ofstream(target) << "the user's data";
        switch (found) {
        case Found::Nothing:
            break;
        case Found::Regular:
            std::ofstream(path) << "old";
            break;
        case Found::Fifo:
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Found::Folder:
            fs::create_directory(path);
            break;
        case Found::LinkToRegular:
            fs::create_symlink(target, path);
            break;
        case Found::DanglingLink:
            fs::create_symlink(dir / "missing", path);
            break;
        case Found::Device:
            return "/dev/null";
        }
        return path.string();
    }

    // Runs the open on a thread. An open that blocks on a pipe is released by
    // opening the pipe's other end, so that a fault fails the test instead of
    // hanging it.
    void OpenWithoutBlocking(const std::function<void()>& open, const std::string& path) {
        auto done = std::async(std::launch::async, open);
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the open blocked";
            const int release = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            done.wait();
            if (release >= 0)
                ::close(release);
        }
        done.get();
    }

    test::TempDir dir;
    fs::path target = dir / "target";
};

TEST_P(FileStreamOpenTest, OpensOnlyARegularFile) {
    const OpenCase& c = GetParam();
    const std::string path = Arrange(c.found);

    std::string error;
    OpenWithoutBlocking(
        [&] {
            try {
                FileStream stream(path, c.mode, c.links);
            } catch (const FileError& e) {
                error = e.what();
            }
        },
        path);

    if (c.refusal) {
        EXPECT_THAT(error, HasSubstr(c.refusal));
        EXPECT_THAT(error, HasSubstr(path));
    } else {
        EXPECT_EQ(error, "");
    }
    // Whatever the link pointed at is untouched, and a dangling link made
    // nothing.
    EXPECT_EQ(fs::file_size(target), 15u);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

using Mode = FileStream::Mode;
using Links = FileStream::Links;

INSTANTIATE_TEST_SUITE_P(
    Paths, FileStreamOpenTest,
    ::testing::Values(
        OpenCase{"FifoRead", Found::Fifo, Mode::Read, Links::Follow, "not a regular file"},
        OpenCase{"FifoReadWrite", Found::Fifo, Mode::ReadWrite, Links::Follow,
                 "not a regular file"},
        OpenCase{"FifoCreate", Found::Fifo, Mode::Create, Links::Follow, "not a regular file"},
        OpenCase{"FolderRead", Found::Folder, Mode::Read, Links::Follow, "not a regular file"},
        OpenCase{"DeviceCreate", Found::Device, Mode::Create, Links::Follow, "not a regular file"},
        OpenCase{"LinkFollowed", Found::LinkToRegular, Mode::ReadWrite, Links::Follow, nullptr},
        OpenCase{"LinkRefusedForCreate", Found::LinkToRegular, Mode::Create, Links::Refuse,
                 "symbolic link"},
        OpenCase{"LinkRefusedForRead", Found::LinkToRegular, Mode::Read, Links::Refuse,
                 "symbolic link"},
        OpenCase{"DanglingLinkRefusedForCreateNew", Found::DanglingLink, Mode::CreateNew,
                 Links::Refuse, "symbolic link"},
        OpenCase{"DanglingLinkRefusedForCreate", Found::DanglingLink, Mode::Create, Links::Refuse,
                 "symbolic link"},
        OpenCase{"ExistingFileRefusedForCreateNew", Found::Regular, Mode::CreateNew, Links::Refuse,
                 "File exists"},
        OpenCase{"NewFileCreated", Found::Nothing, Mode::CreateNew, Links::Refuse, nullptr},
        OpenCase{"MissingFileRead", Found::Nothing, Mode::Read, Links::Follow,
                 "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileStream, CreateTruncatesARegularFile) {
    test::TempDir dir;
    const std::string path = (dir / "file").string();
    std::ofstream(path) << "old content";

    FileStream stream(path, FileStream::Mode::Create);
    EXPECT_EQ(stream.size(), 0);
    stream.write("abc", 3);
    stream.seek(0);
    char text[4] = {};
    EXPECT_EQ(stream.read(text, 3), 3u);
    EXPECT_STREQ(text, "abc");
}

TEST(FileStream, IdentityIsTheSameThroughAHardLinkAndAnotherSpelling) {
    test::TempDir dir;
    const fs::path path = dir / "file";
    std::ofstream(path) << "x";
    fs::create_hard_link(path, dir / "link");
    std::ofstream(dir / "other") << "x";

    const FileStream stream(path.string(), FileStream::Mode::Read);

    EXPECT_EQ(stream.identity(), IdentityOfPath((dir / "link").string()));
    EXPECT_EQ(stream.identity(), IdentityOfPath((dir / "." / "file").string()));
    EXPECT_NE(stream.identity(), IdentityOfPath((dir / "other").string()));
    EXPECT_EQ(IdentityOfPath((dir / "missing").string()), std::nullopt);
}

} // namespace
} // namespace tovrik
