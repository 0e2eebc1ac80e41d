// The work folder's lock: one holder at a time, free again when it goes.
#include "recorder/core/WorkFolderLock.h"

#include "recorder/core/FileStream.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tovrik {
namespace {

// While the first lock lives, a second one throws RecorderAlreadyRunning naming the folder. The
// unique_ptr lets reset release the first lock mid-test, after which a new lock succeeds.
TEST(WorkFolderLock, HeldFolderRefusesASecondHolderUntilTheFirstGoes) {
    test::TempDir folder;
    auto first = std::make_unique<WorkFolderLock>(folder.path().string());
    try {
        WorkFolderLock second(folder.path().string());
        ADD_FAILURE() << "a second holder got the lock";
    } catch (const RecorderAlreadyRunning& running) {
        EXPECT_EQ(running.Folder(), folder.path().string());
    }
    first.reset();
    EXPECT_NO_THROW(WorkFolderLock again(folder.path().string()));
}

// Renew keeps a lock still in place. After the folder is deleted and made again, Renew takes the
// new folder, and a second holder is refused again.
TEST(WorkFolderLock, WorkFolderRemovedAndMadeAgain_RenewHoldsItAgain) {
    test::TempDir parent;
    const std::filesystem::path folder = parent / "work";
    std::filesystem::create_directory(folder);
    WorkFolderLock lock(folder.string());
    lock.Renew();
    EXPECT_THROW(WorkFolderLock second(folder.string()), RecorderAlreadyRunning)
        << "renewing a lock still in place keeps it";

    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    lock.Renew();
    EXPECT_THROW(WorkFolderLock second(folder.string()), RecorderAlreadyRunning);
}

// A dangling link in the lock file's place makes construction throw FileError, and the link's
// target is never created.
TEST(WorkFolderLock, LinkInPlaceOfTheLockFile_IsNotFollowed) {
    test::TempDir folder;
    std::filesystem::create_symlink(folder / "elsewhere", folder / LockFileTitle);
    EXPECT_THROW(WorkFolderLock lock(folder.path().string()), FileError);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

} // namespace
} // namespace tovrik
