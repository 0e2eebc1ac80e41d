// Tests of the work folder choice, work-file names and their deletion.

#include "recorder/core/WorkFiles.h"

#include "recorder/core/FileStream.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

// Fixture for the work-folder tests. It makes bin and share inside a fresh temporary folder and
// points the fake system's program path and application-data folder at them. Members are built in
// declaration order, so dir must stay above programFolder and appData, which are paths inside it.
class WorkFolderTest : public ::testing::Test {
protected:
    WorkFolderTest() {
        fs::create_directories(programFolder);
        fs::create_directories(appData);
        // The program path names a file inside bin, so its parent_path is bin, which is where Temp
        // is expected in every later check.
        system.programPathValue = (programFolder / "TovrikRecorder").string();
        system.appDataFolderValue = appData.string();
    }

    test::TempDir dir;
    fs::path programFolder = dir / "bin";
    fs::path appData = dir / "share";
    test::FakeSystem system;
    SharedState state;
};

// An existing "Tovrik Recorder" folder under the application-data folder is taken as it is, and no
// Temp is made beside the program.
TEST_F(WorkFolderTest, AppDataWithTovrikRecorder_IsTheWorkFolder) {
    fs::create_directory(appData / "Tovrik Recorder");

    FixWorkFolder(state, system);

    EXPECT_EQ(state.AppDataFolder, appData.string());
    EXPECT_EQ(fs::path(state.WorkFolder), appData / "Tovrik Recorder");
    EXPECT_FALSE(fs::exists(programFolder / "Temp"));
}

// Situations in which the work folder is "Temp" beside the program.
struct FallbackCase {
    // Becomes the suffix of the test's name through the generator passed to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Runs on the fixture's folders and fake system before FixWorkFolder, to leave no usable
    // "Tovrik Recorder" folder.
    std::function<void(const fs::path& appData, test::FakeSystem&)> arrange;
};

class WorkFolderFallbackTest : public WorkFolderTest,
                               public ::testing::WithParamInterface<FallbackCase> {};

// Each case leaves only Temp as a choice. The last check shows that falling back to Temp does not
// also create the application-data folder as a side effect.
TEST_P(WorkFolderFallbackTest, TempBesideTheProgramIsCreated) {
    GetParam().arrange(appData, system);

    FixWorkFolder(state, system);

    EXPECT_EQ(fs::path(state.WorkFolder), programFolder / "Temp");
    EXPECT_TRUE(fs::is_directory(programFolder / "Temp"));
    // The application-data work folder is created only when Temp cannot be.
    EXPECT_FALSE(fs::is_directory(appData / "Tovrik Recorder"));
}

INSTANTIATE_TEST_SUITE_P(
    Situations, WorkFolderFallbackTest,
    ::testing::Values(FallbackCase{"NoTovrikRecorderFolder",
                                   [](const fs::path&, test::FakeSystem&) {}},
                      FallbackCase{"AppDataUnknown",
                                   [](const fs::path&, test::FakeSystem& system) {
                                       // An empty application-data path stands for an unknown
                                       // folder.
                                       system.appDataFolderValue.clear();
                                   }},
                      FallbackCase{"AppDataMissing",
                                   [](const fs::path& appData, test::FakeSystem& system) {
                                       // A folder that does not exist; FixWorkFolder must neither
                                       // use it nor create it.
                                       system.appDataFolderValue = (appData / "missing").string();
                                   }},
                      FallbackCase{"TovrikRecorderIsAFile",
                                   [](const fs::path& appData, test::FakeSystem&) {
                                       // A regular file with the folder's name; an entry that
                                       // exists but is not a directory does not count.
                                       std::ofstream(appData / "Tovrik Recorder") << "x";
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing Temp is reused as it is, and the file already inside it is not removed.
TEST_F(WorkFolderTest, ExistingTemp_IsUsedWithItsContent) {
    fs::create_directory(programFolder / "Temp");
    std::ofstream(programFolder / "Temp" / "test") << "audio";

    FixWorkFolder(state, system);

    EXPECT_EQ(fs::path(state.WorkFolder), programFolder / "Temp");
    EXPECT_TRUE(fs::exists(programFolder / "Temp" / "test"));
}

// Ways in which "Temp" beside the program cannot be created, as for a
// program installed in a folder the user cannot write. Each gets the test's
// temporary folder and the program's folder.
struct UncreatableTempCase {
    const char* name;
    // Changes the fixture after its folders are made, so that Temp beside the program cannot be
    // created.
    std::function<void(const fs::path& dir, const fs::path& programFolder, test::FakeSystem&)>
        arrange;
};

class UncreatableTempTest : public WorkFolderTest,
                            public ::testing::WithParamInterface<UncreatableTempCase> {
protected:
    // Runs after WorkFolderTest's constructor has made bin and share, so every test of this suite
    // starts with Temp blocked; each test then sets the application-data folder itself.
    UncreatableTempTest() { GetParam().arrange(dir.path(), programFolder, system); }
};

// The application-data work folder is made with all its missing parents. Its mode is owner-only,
// and the missing program folder "gone" is still not created.
TEST_P(UncreatableTempTest, TheApplicationDataWorkFolderIsCreatedPrivateAndUsed) {
    // A first run: not even the data folder exists yet.
    system.appDataFolderValue = (dir / "home" / ".local" / "share").string();
    const fs::path expected = dir / "home" / ".local" / "share" / "Tovrik Recorder";

    FixWorkFolder(state, system);

    EXPECT_EQ(fs::path(state.WorkFolder), expected);
    ASSERT_TRUE(fs::is_directory(expected));
    // Masking with perms::all drops the set-id and sticky bits, so only the nine rwx bits are
    // compared against 0700.
    EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_P(UncreatableTempTest, NoApplicationDataFolder_CanNotCreateTemp) {
    system.appDataFolderValue.clear();
    // Taken from the program path as the case left it, so for ProgramInMissingFolder it is
    // gone/bin/Temp.
    const fs::path temp = fs::path(system.programPathValue).parent_path() / "Temp";

    try {
        FixWorkFolder(state, system);
        FAIL() << "no FileError";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), ("Can not create " + temp.string()).c_str());
    }
}

// Both places fail. The error names the application-data work folder, the last one tried, not
// Temp.
TEST_P(UncreatableTempTest, ApplicationDataFolderNotCreatableEither_CanNotCreateIt) {
    // A file where the data folder's parent should be.
    std::ofstream(dir / "blocked") << "x";
    system.appDataFolderValue = (dir / "blocked" / "share").string();

    try {
        FixWorkFolder(state, system);
        FAIL() << "no FileError";
    } catch (const FileError& error) {
        EXPECT_STREQ(
            error.what(),
            ("Can not create " + (dir / "blocked" / "share" / "Tovrik Recorder").string()).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Situations, UncreatableTempTest,
    ::testing::Values(
        // Only one level is created: a missing program folder makes Temp fail.
        UncreatableTempCase{"ProgramInMissingFolder",
                            [](const fs::path& dir, const fs::path&, test::FakeSystem& system) {
                                // The folder "gone" and its bin do not exist, so Temp's parent is
                                // missing.
                                system.programPathValue =
                                    (dir / "gone" / "bin" / "TovrikRecorder").string();
                            }},
        UncreatableTempCase{"TempIsAFile",
                            [](const fs::path&, const fs::path& programFolder, test::FakeSystem&) {
                                // A regular file already holds Temp's name, so no directory can be
                                // made there.
                                std::ofstream(programFolder / "Temp") << "x";
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

// Another user, as the tests run it: root gives a folder to "nobody".
constexpr uid_t OtherUser = 65534;

// A "Temp" that someone else could have made or can change, beside a
// program in a folder everyone may write to. It is never used: nothing is
// written into it.
struct UnsafeFolderCase {
    const char* name;
    bool needsRoot; // to give a file to another user
    // Captureless lambdas convert to this plain function pointer; it gets the Temp path and the
    // private folder.
    void (*arrange)(const fs::path& temp, const fs::path& own);
};

class UnsafeTempTest : public WorkFolderTest,
                       public ::testing::WithParamInterface<UnsafeFolderCase> {
protected:
    // Uses SetUp rather than the constructor so that GTEST_SKIP can skip the test. The program
    // folder becomes 1777, writable by all with the sticky bit, and own is a 0700 folder of the
    // test's user.
    void SetUp() override {
        if (GetParam().needsRoot && ::geteuid() != 0)
            GTEST_SKIP() << "only root can give a folder to another user";
        fs::permissions(programFolder, fs::perms::all | fs::perms::sticky_bit);
        fs::create_directory(own);
        fs::permissions(own, fs::perms::owner_all);
        // Runs after own exists, because the link case points Temp at it.
        GetParam().arrange(temp, own);
    }

    // Built after the base members, so programFolder and dir are already set.
    fs::path temp = programFolder / "Temp";
    fs::path own = dir / "own";
};

// An unsafe Temp sends the work folder to application data, made with exactly 0700. An empty own
// shows that nothing went through a link into it.
TEST_P(UnsafeTempTest, ThePrivateApplicationDataFolderIsUsedInstead) {
    FixWorkFolder(state, system);

    EXPECT_EQ(fs::path(state.WorkFolder), appData / "Tovrik Recorder");
    EXPECT_EQ(fs::status(state.WorkFolder).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(own));
}

// Temp exists here, yet with no application-data folder the error still names it, because it is
// refused rather than reused.
TEST_P(UnsafeTempTest, NoApplicationDataFolder_CanNotCreateTemp) {
    system.appDataFolderValue.clear();

    try {
        FixWorkFolder(state, system);
        FAIL() << "accepted " << state.WorkFolder;
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Can not create " + temp.string());
    }
    EXPECT_TRUE(fs::is_empty(own));
}

// A 0777 application-data work folder is refused like an unsafe Temp, so no place is left and the
// error names that folder.
TEST_P(UnsafeTempTest, UnsafeApplicationDataFolderToo_CanNotCreateIt) {
    const fs::path appDataWork = appData / "Tovrik Recorder";
    fs::create_directory(appDataWork);
    fs::permissions(appDataWork, fs::perms::all);

    try {
        FixWorkFolder(state, system);
        FAIL() << "accepted " << state.WorkFolder;
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Can not create " + appDataWork.string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnsafeTempTest,
    ::testing::Values(UnsafeFolderCase{"OfAnotherUser", true,
                                       [](const fs::path& temp, const fs::path&) {
                                           // Temp is private (0700) but owned by uid 65534. Only
                                           // root can chown it, hence needsRoot.
                                           fs::create_directory(temp);
                                           fs::permissions(temp, fs::perms::owner_all);
                                           ASSERT_EQ(::chown(temp.c_str(), OtherUser, OtherUser),
                                                     0);
                                       }},
                      UnsafeFolderCase{"WritableByAll", false,
                                       [](const fs::path& temp, const fs::path&) {
                                           // Mode 0777: any user may write in it.
                                           fs::create_directory(temp);
                                           fs::permissions(temp, fs::perms::all);
                                       }},
                      UnsafeFolderCase{"WritableByTheGroup", false,
                                       [](const fs::path& temp, const fs::path&) {
                                           // Mode 0770: the owner is the test's user, but the
                                           // group may write too.
                                           fs::create_directory(temp);
                                           fs::permissions(temp, fs::perms::owner_all |
                                                                     fs::perms::group_all);
                                       }},
                      UnsafeFolderCase{"LinkOfAnotherUserToOurFolder", true,
                                       [](const fs::path& temp, const fs::path& own) {
                                           // The link points at the test user's own private
                                           // folder. lchown changes the owner of the link itself,
                                           // not of its target, so only the link's owner makes it
                                           // unsafe.
                                           fs::create_directory_symlink(own, temp);
                                           ASSERT_EQ(::lchown(temp.c_str(), OtherUser, OtherUser),
                                                     0);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// With umask 0 nothing is cleared from the requested mode, so an exact 0700 shows that
// FixWorkFolder sets the owner-only mode itself.
TEST_F(WorkFolderTest, CreatedTemp_IsForTheUserAlone) {
    ::umask(0); // a lax mask must not open it to others
    FixWorkFolder(state, system);
    ::umask(022);

    EXPECT_EQ(fs::status(programFolder / "Temp").permissions(), fs::perms::owner_all);
}

// A link owned by the test's user to a 0700 folder of its own is accepted. WorkFolder keeps the
// link's path, not the target's.
TEST_F(WorkFolderTest, OwnLinkToOwnFolder_IsUsed) {
    fs::create_directory(dir / "elsewhere");
    fs::permissions(dir / "elsewhere", fs::perms::owner_all);
    fs::create_directory_symlink(dir / "elsewhere", programFolder / "Temp");

    FixWorkFolder(state, system);

    EXPECT_EQ(fs::path(state.WorkFolder), programFolder / "Temp");
}

// A folder owned by another user is passed over by its owner alone, and Temp is used. Giving the
// folder away needs root.
TEST_F(WorkFolderTest, AppDataFolderOfAnotherUser_IsPassedOverForTemp) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const fs::path foreign = appData / "Tovrik Recorder";
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), OtherUser, OtherUser), 0);

    FixWorkFolder(state, system);

    EXPECT_EQ(fs::path(state.WorkFolder), programFolder / "Temp");
}

// The names are joined to WorkFolder, so FixWorkFolder must run before SetWorkFileNames.
TEST_F(WorkFolderTest, WorkFileNames_LieInTheWorkFolder) {
    fs::create_directory(appData / "Tovrik Recorder");
    FixWorkFolder(state, system);

    SetWorkFileNames(state);

    const fs::path work = appData / "Tovrik Recorder";
    EXPECT_EQ(fs::path(state.CaptureFileName), work / "Tovrik.raw");
    EXPECT_EQ(fs::path(state.EditFileName), work / "Edit.raw");
    EXPECT_EQ(fs::path(state.ClipFileName), work / "Clp.raw");
    EXPECT_EQ(fs::path(state.SpvFileName), work / "Tovrik.spv");
    EXPECT_EQ(fs::path(state.TestFileName), work / "test");
}

// With no "Tovrik Recorder" folder in the fixture, the work folder here is bin/Temp. Exists and
// Create work on names inside it.
class DeleteWorkFilesTest : public WorkFolderTest {
protected:
    DeleteWorkFilesTest() {
        FixWorkFolder(state, system);
        SetWorkFileNames(state);
    }

    bool Exists(const char* title) const { return fs::exists(fs::path(state.WorkFolder) / title); }
    void Create(const char* title) const {
        // Creates the file, or truncates it if it is already there.
        std::ofstream(fs::path(state.WorkFolder) / title) << "leftover";
    }
};

// Capture, edit and clip files are removed. Tovrik.spv, test and the unrelated "notes" are kept.
TEST_F(DeleteWorkFilesTest, LeftoversGo_TestAndPeakCacheStay) {
    for (const char* title : {"Tovrik.raw", "Edit.raw", "Clp.raw", "Tovrik.spv", "test", "notes"})
        Create(title);

    // The identity is taken from the same file that the name still holds, so the capture counts as
    // the recorder's own.
    DeleteWorkFiles(state, IdentityOfName(state.CaptureFileName));

    EXPECT_FALSE(Exists("Tovrik.raw"));
    EXPECT_FALSE(Exists("Edit.raw"));
    EXPECT_FALSE(Exists("Clp.raw"));
    EXPECT_TRUE(Exists("Tovrik.spv"));
    EXPECT_TRUE(Exists("test"));
    EXPECT_TRUE(Exists("notes"));
}

TEST_F(DeleteWorkFilesTest, AfterLoadingTest_TheCaptureIsDeletedAndTestKept) {
    Create("Tovrik.raw");
    Create("test");
    // The identity is taken while CaptureFileName still names Tovrik.raw.
    const std::optional<FileIdentity> capture = IdentityOfName(state.CaptureFileName);
    state.CaptureFileName = state.TestFileName; // a found recording was loaded

    // Tovrik.raw goes even though CaptureFileName now names test, and test survives.
    DeleteWorkFiles(state, capture);

    EXPECT_FALSE(Exists("Tovrik.raw"));
    EXPECT_TRUE(Exists("test"));
}

TEST_F(DeleteWorkFilesTest, CaptureNameOnAnotherFile_StaysWhileTheEditorFilesGo) {
    // The recorder's own capture file was moved away and another file (a
    // second recorder's, the user's) now has its name.
    Create("Tovrik.raw");
    // Taken before the rename. The new Tovrik.raw made below is a different file, so it does not
    // match this identity.
    const std::optional<FileIdentity> own = IdentityOfName(state.CaptureFileName);
    fs::rename(state.CaptureFileName, fs::path(state.WorkFolder) / "moved.raw");
    Create("Tovrik.raw");
    Create("Edit.raw");

    // Neither the new Tovrik.raw nor the renamed own file is deleted, while Edit.raw goes.
    DeleteWorkFiles(state, own);
    EXPECT_TRUE(Exists("Tovrik.raw"));
    EXPECT_TRUE(Exists("moved.raw"));
    EXPECT_FALSE(Exists("Edit.raw"));

    // Holding no capture file, the recorder deletes none.
    DeleteWorkFiles(state, std::nullopt);
    EXPECT_TRUE(Exists("Tovrik.raw"));
}

// The work folder is a fresh, empty Temp. Deleting finds nothing, throws nothing and leaves the
// folder itself.
TEST_F(DeleteWorkFilesTest, NothingToDelete_IsNoError) {
    EXPECT_NO_THROW(DeleteWorkFiles(state, std::nullopt));
    EXPECT_TRUE(fs::is_directory(state.WorkFolder));
}

// Only whole multiples of 17640 count. 17639 gives 0, 17641 gives 1, and 352800 = 20 × 17640 gives
// 20.
TEST(FileLength, TrailingPartialBlockDoesNotCount) {
    struct Case {
        // 64 bits, so that sizes past 4 GB do not wrap.
        std::int64_t bytes;
        std::uint32_t blocks;
    };
    // std::int64_t{360000} makes the product 64-bit. 360000 × 17640 + 17639 = 6,350,417,639 bytes
    // would overflow a 32-bit int, and its 360000 blocks still fit in uint32.
    for (const Case c :
         {Case{0, 0}, Case{17639, 0}, Case{17640, 1}, Case{17641, 1}, Case{352800, 20},
          // Past 4 GB: the 10-hour limit in a 64-bit size.
          Case{std::int64_t{360000} * 17640 + 17639, 360000}})
        EXPECT_EQ(BlocksInBytes(c.bytes), c.blocks) << c.bytes;
}

TEST(OutputFolder, EmptyBecomesTheHomeFolder_OtherStays) {
    // Must not be empty, or the first check could pass by accident.
    const std::string home = UserHomeFolder();
    ASSERT_FALSE(home.empty());

    SharedState empty;
    // Cleared explicitly, so the test does not rely on SharedState's default.
    empty.OutputFolder.clear();
    FixOutputFolder(empty);
    EXPECT_EQ(empty.OutputFolder, home);

    SharedState chosen;
    // A folder that is set is kept even if it does not exist.
    chosen.OutputFolder = "/music";
    FixOutputFolder(chosen);
    EXPECT_EQ(chosen.OutputFolder, "/music");
}

// The first character of the path is returned: '/' for a Unix path, the drive letter for a Windows
// one, and '/' for an empty path.
TEST(ProgramDrive, IsTheFirstCharacterOfTheProgramPath) {
    EXPECT_EQ(ProgramDriveOf("/opt/tovrik/TovrikRecorder"), '/');
    EXPECT_EQ(ProgramDriveOf("C:\\Tovrik\\TovrikRecorder.exe"), 'C');
    EXPECT_EQ(ProgramDriveOf(""), '/');
}

} // namespace
} // namespace tovrik
