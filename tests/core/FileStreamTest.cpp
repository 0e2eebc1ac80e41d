// FileStream against what may lie at a path instead of a regular file: pipes,
// devices, folders and symbolic links are refused at once, never waited on;
// and its copy from file to file by the kernel.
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
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What the test puts at the path before opening it.
enum class Found { Nothing, Regular, Fifo, Folder, LinkToRegular, DanglingLink, Device };

// One open attempt against what Arrange put at the path. refusal is a substring the error message
// must contain.
struct OpenCase {
    const char* name;
    Found found;
    FileStream::Mode mode;
    FileStream::Links links;
    // When refusal is nullptr, the test expects an empty error string.
    const char* refusal; // nullptr: the open succeeds
};

class FileStreamOpenTest : public ::testing::TestWithParam<OpenCase> {
protected:
    // Builds the case at dir/file. The target is written first in every case, so the later check
    // of its 15 bytes ("the user's data") holds whether or not a link points at it.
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
            // An existing character device, used without having to create one.
            return "/dev/null";
        }
        return path.string();
    }

    // Runs the open on a thread. An open that blocks on a pipe is released by
    // opening the pipe's other end, so that a fault fails the test instead of
    // hanging it.
    void OpenWithoutBlocking(const std::function<void()>& open, const std::string& path) {
        // The open runs on its own thread, so an open that blocks on a FIFO cannot stall the
        // test's thread.
        auto done = std::async(std::launch::async, open);
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the open blocked";
            // Opening the FIFO read-write without blocking supplies its missing end, which lets
            // the waiting open return.
            const int release = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            done.wait();
            // The release may fail when the path is no FIFO, so it is closed only when it was
            // opened.
            if (release >= 0)
                ::close(release);
        }
        // get rethrows anything the lambda let escape other than FileError, failing the test.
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
                // Only construction is under test. The stream is closed on leaving the try block.
                FileStream stream(path, c.mode, c.links);
            } catch (const FileError& e) {
                error = e.what();
            }
        },
        path);

    if (c.refusal) {
        EXPECT_THAT(error, HasSubstr(c.refusal));
        // The refusal must also name the path it refused.
        EXPECT_THAT(error, HasSubstr(path));
    } else {
        EXPECT_EQ(error, "");
    }
    // Whatever the link pointed at is untouched, and a dangling link made
    // nothing.
    EXPECT_EQ(fs::file_size(target), 15u);
    // Refusing a dangling link, even for Create, must not create the file the link points at.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

using Mode = FileStream::Mode;
using Links = FileStream::Links;

// Every FIFO mode, a folder and a device are refused as not regular files. A link is opened only
// with Links::Follow, and Links::Refuse rejects even a dangling one. CreateNew fails on an
// existing file and creates a missing one.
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

    // Create on a file that holds text truncates it to size 0.
    FileStream stream(path, FileStream::Mode::Create);
    EXPECT_EQ(stream.size(), 0);
    stream.write("abc", 3);
    // Seeks back to the start to read what was just written.
    stream.seek(0);
    // The fourth byte stays zero and ends the string for EXPECT_STREQ.
    char text[4] = {};
    EXPECT_EQ(stream.read(text, 3), 3u);
    EXPECT_STREQ(text, "abc");
}

// A hard link and a "./" spelling reach the same file and must give its identity. Another file
// with equal content differs, and a missing path gives nullopt.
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

// The kernel copy between two files at any offsets, in two calls as the WAV
// writer makes them, over more than the copy pipe holds at once.
struct CopyCase {
    const char* name;
    std::size_t sourceBytes;
    // The offset the source is sought to before the copy.
    std::int64_t sourceStart;
    std::int64_t outputStart; // bytes already written to the output before the copy
    std::size_t asked;        // in two calls: half, then the rest
    // The smaller of asked and the bytes left after sourceStart.
    std::size_t expectedCopied;
};

class FileStreamCopyTest : public ::testing::TestWithParam<CopyCase> {};

// i * 7 repeats every 256 bytes, and the i / 4093 term shifts it once every 4093 bytes. Data
// copied from a wrong offset that is a multiple of 256 therefore still differs: byte 3837 is 235,
// while byte 4093 is 236.
std::vector<char> Pattern(std::size_t bytes) {
    std::vector<char> pattern(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        pattern[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
    return pattern;
}

std::vector<char> ReadAll(const fs::path& path) {
    // The vector is sized from the file's size and filled by one binary read.
    std::vector<char> bytes(fs::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

TEST_P(FileStreamCopyTest, CopiesTheBytesAtBothPositionsAndMovesThemOn) {
    const CopyCase& c = GetParam();
    test::TempDir dir;
    const std::vector<char> source = Pattern(c.sourceBytes);
    std::ofstream(dir / "source", std::ios::binary)
        .write(source.data(), static_cast<std::streamsize>(source.size()));
    FileStream from((dir / "source").string(), FileStream::Mode::Read);
    FileStream to((dir / "output").string(), FileStream::Mode::Create);
    // Header bytes go to the output first, so the copy begins at that output offset, as it would
    // after a WAV header.
    const std::vector<char> header(static_cast<std::size_t>(c.outputStart), 'H');
    to.write(header.data(), header.size());
    from.seek(c.sourceStart);

    // The second call continues from the positions the first one left in both streams.
    const std::size_t first = to.copyFrom(from, c.asked / 2);
    const std::size_t copied = first + to.copyFrom(from, c.asked - c.asked / 2);

    EXPECT_EQ(copied, c.expectedCopied);
    // Both positions advance by exactly the bytes copied.
    EXPECT_EQ(from.position(), c.sourceStart + static_cast<std::int64_t>(copied));
    EXPECT_EQ(to.position(), c.outputStart + static_cast<std::int64_t>(copied));
    std::vector<char> expected = header;
    // The expected output is the header followed by the source slice that was copied.
    expected.insert(expected.end(), source.begin() + c.sourceStart,
                    source.begin() + c.sourceStart + static_cast<std::int64_t>(copied));
    const std::vector<char> written = ReadAll(dir / "output");
    EXPECT_EQ(written.size(), expected.size());
    // The comparison is reduced to a bool so a mismatch does not print millions of bytes.
    EXPECT_TRUE(written == expected) << "the output differs from the source";
}

// SourceEndsFirst asks for 2,000,000 bytes but only 1,500,000 - 10 = 1,499,990 remain.
// NothingLeftInTheSource starts at the source's end and copies 0. BothAtZero copies one byte more
// than 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Offsets, FileStreamCopyTest,
    ::testing::Values(CopyCase{"BehindAWavHeader", 3'000'000 + 1234, 0, 44, 3'001'234, 3'001'234},
                      CopyCase{"FromInsideAPageToAPageStart", 2'600'000, 4000, 4096, 2'500'000,
                               2'500'000},
                      CopyCase{"BothAtZero", 1'048'577, 0, 0, 1'048'577, 1'048'577},
                      CopyCase{"SourceEndsFirst", 1'500'000, 10, 44, 2'000'000, 1'499'990},
                      CopyCase{"NothingLeftInTheSource", 1000, 1000, 44, 500, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovrik
