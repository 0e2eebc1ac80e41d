// AtomicOutputFile with either kind of temporary: the name holds the old
// file until Commit and the whole new one after it, whatever fails between;
// a full disk, a folder removed and a name that is no regular file.
#include "recorder/core/AtomicOutputFile.h"

#include "tests/support/FileContents.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::ReadText;
using ::testing::HasSubstr;
using Temporary = AtomicOutputFile::Temporary;

// Keeps only the permission bits, since 07777 masks off the file-type bits of st_mode. A regular
// file with rw-r----- then compares equal to 0640.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

void Write(AtomicOutputFile& file, const std::string& text) {
    file.Output().write(text.data(), text.size());
}

// Sets the umask for the test and puts the old one back.
class Umask {
public:
    // umask returns the mask it replaces. That mask is kept so the destructor restores it even
    // when an expectation fails partway through the test.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// The fixture is parameterised by Temporary, so every TEST_P below runs once with an unnamed
// temporary and once with a named one.
class AtomicOutputFileTest : public ::testing::TestWithParam<Temporary> {
protected:
    // Each test starts with an existing output holding known text and mode 0640. A commit must
    // replace the text and keep that mode.
    void SetUp() override {
        std::ofstream(output) << "old file";
        fs::permissions(output, fs::perms(0640));
    }

    test::TempDir dir;
    // Members initialise in declaration order, so this path is built from a folder that already
    // exists.
    fs::path output = dir / "take.wav";
};

TEST_P(AtomicOutputFileTest, TheNameHoldsTheOldFileUntilCommitThenTheNewOneWithItsMode) {
    {
        AtomicOutputFile file(output.string(), GetParam());
        // Unnamed() reports which kind was actually used. The Unnamed case fails on a file system
        // where that kind is not available.
        EXPECT_EQ(file.Unnamed(), GetParam() == Temporary::Unnamed)
            << "this file system has unnamed files";
        Write(file, "the new recording");
        // The new bytes have been written, but the name still reads as the old file until Commit.
        EXPECT_EQ(ReadText(output), "old file");
        file.Commit();
    }
    EXPECT_EQ(ReadText(output), "the new recording");
    EXPECT_EQ(ModeOf(output), 0640u) << "a replaced file keeps its mode";
    // Only take.wav is left, so no named temporary remains in the folder after the commit.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"take.wav"});
}

TEST_P(AtomicOutputFileTest, ANewFileGetsTheModeOfTheUmask) {
    // With umask 027, a creation mode of 0666 becomes 0666 & ~027 = 0640, the mode checked below.
    const Umask mask(027);
    const fs::path fresh = dir / "fresh.mp3";
    {
        AtomicOutputFile file(fresh.string(), GetParam());
        Write(file, "new");
        file.Commit();
    }
    EXPECT_EQ(ReadText(fresh), "new");
    EXPECT_EQ(ModeOf(fresh), 0640u);
}

TEST_P(AtomicOutputFileTest, NeverCommitted_LeavesTheOldFileAndNothingElse) {
    {
        AtomicOutputFile file(output.string(), GetParam());
        // The object is destroyed without Commit, so whatever it wrote must vanish and the old
        // file must stay.
        Write(file, "half of a recording");
    }
    EXPECT_EQ(ReadText(output), "old file");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"take.wav"});
}

TEST_P(AtomicOutputFileTest, FullDisk_FailsAndLeavesTheOldFileAndNothingElse) {
    // A 64 KiB file system that may not be mountable for this user, in which case the test is
    // skipped and gives the reason.
    test::SmallFileSystem disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const fs::path onDisk = disk / "take.wav";
    std::ofstream(onDisk) << "old file";
    // 32 writes of 4096 bytes make 128 KiB, twice the disk, so the writing or the Commit must fail
    // with no space left.
    const std::string block(4096, 'x');

    std::string error;
    try {
        AtomicOutputFile file(onDisk.string(), GetParam());
        for (int k = 0; k < 32; ++k)
            Write(file, block);
        file.Commit();
    } catch (const FileError& e) {
        // The message is kept so the checks below can find both the system's error text and the
        // path in it.
        error = e.what();
    }

    EXPECT_THAT(error, HasSubstr("No space left on device"));
    EXPECT_THAT(error, HasSubstr(onDisk.string()));
    EXPECT_EQ(ReadText(onDisk), "old file");
    EXPECT_EQ(Entries(disk.path()), std::vector<std::string>{"take.wav"});
}

TEST_P(AtomicOutputFileTest, FolderRemovedBeforeCommit_FailsNamingTheFile) {
    const fs::path folder = dir / "takes";
    fs::create_directory(folder);
    const fs::path inFolder = folder / "take.wav";
    AtomicOutputFile file(inFolder.string(), GetParam());
    Write(file, "the new recording");
    // The folder goes away after the temporary was opened, so the failure can only appear at
    // Commit.
    fs::remove_all(folder);

    try {
        file.Commit();
        ADD_FAILURE() << "the commit succeeded";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(inFolder.string()));
        EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
    }
    // The failed Commit did not create the folder again.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_P(AtomicOutputFileTest, SymbolicLinkAtTheName_ReplacesItsTargetAndStays) {
    const fs::path link = dir / "link.wav";
    // link.wav points at the existing take.wav.
    fs::create_symlink(output, link);
    {
        AtomicOutputFile file(link.string(), GetParam());
        Write(file, "through the link");
        file.Commit();
    }
    // The link itself remains a link, and its target take.wav takes the new content.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(output), "through the link");
}

TEST_P(AtomicOutputFileTest, FolderAtTheName_IsRefusedUntouched) {
    const fs::path folder = dir / "folder.wav";
    fs::create_directory(folder);
    // A file inside the folder shows that refusing the path left the folder's contents alone.
    std::ofstream(folder / "inside") << "kept";

    try {
        AtomicOutputFile file(folder.string(), GetParam());
        ADD_FAILURE() << "a folder was taken as the output";
    } catch (const FileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("not a regular file"));
    }
    EXPECT_EQ(ReadText(folder / "inside"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicOutputFileTest,
                         ::testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const auto& info) {
                             // Names the instances so each test's name ends in /Unnamed or /Named.
                             return info.param == Temporary::Unnamed ? "Unnamed" : "Named";
                         });

} // namespace
} // namespace tovrik
