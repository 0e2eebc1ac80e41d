// Keeping a leftover capture file at start-up and at the end of a session.
#include "recorder/core/RecoveredCapture.h"

#include "recorder/core/CaptureRing.h"
#include "recorder/core/FileStream.h"
#include "recorder/core/WorkFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tovrik {
namespace {

namespace fs = std::filesystem;

// 2026-12-15 08:12:40 UTC.
constexpr std::time_t RecordedAt = 1797322360;

// Reads the whole file as bytes. A missing file gives an empty vector.
std::vector<char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that differ from offset to offset, so a moved file shows it is whole.
std::vector<char> Pattern(std::size_t bytes) {
    std::vector<char> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    return data;
}

// Writes the bytes in binary, replacing any earlier content.
void WriteFile(const fs::path& path, const std::vector<char>& data) {
    std::ofstream(path, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Sets both the access and the modification time to when. The kept file's title is taken from this
// time, as the tests' expected names show.
void SetModified(const fs::path& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A work folder in which times are told in UTC.
class RecoveredCaptureTest : public testing::Test {
protected:
    // TZ is set to UTC and tzset makes it take effect, so titles built from local time are the
    // same on any machine. The earlier TZ is saved for the destructor.
    RecoveredCaptureTest() {
        if (const char* zone = std::getenv("TZ"))
            previousZone_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
        state.WorkFolder = folder.path().string();
    }
    ~RecoveredCaptureTest() override {
        // A TZ that was unset or empty before is left unset.
        if (previousZone_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", previousZone_.c_str(), 1);
        tzset();
    }

    // The capture file under its fixed title in the work folder.
    fs::path Capture() const { return folder / CaptureFileTitle; }

    test::TempDir folder;
    SharedState state;

private:
    std::string previousZone_;
};

TEST_F(RecoveredCaptureTest, TitleTellsTheMinuteOfRecordingAndCountsFurtherFiles) {
    // The count adds no suffix for 1 and "-2" for 2. Sixty seconds later the title names the next
    // minute.
    EXPECT_EQ(RecoveredFileTitle(RecordedAt, 1), "Tovrik-2026-12-15-0812.raw");
    EXPECT_EQ(RecoveredFileTitle(RecordedAt, 2), "Tovrik-2026-12-15-0812-2.raw");
    EXPECT_EQ(RecoveredFileTitle(RecordedAt + 60, 1), "Tovrik-2026-12-15-0813.raw");
}

// Leftover capture files of various sizes at start-up.
struct LeftoverCase {
    const char* name;
    std::size_t bytes;
    bool kept;
};

class LeftoverCaptureTest : public RecoveredCaptureTest,
                            public testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverCaptureTest, WholeBlocksAreKeptUnchangedUnderTheirTime_LessIsDeleted) {
    const std::vector<char> recorded = Pattern(GetParam().bytes);
    WriteFile(Capture(), recorded);
    SetModified(Capture(), RecordedAt);

    // Tidying at start removes the capture file whether it is kept or deleted.
    const KeptCapture kept = TidyWorkFolderAtStart(state);

    EXPECT_EQ(kept.Error, "");
    EXPECT_FALSE(fs::exists(Capture()));
    const fs::path expected = folder / "Tovrik-2026-12-15-0812.raw";
    if (GetParam().kept) {
        EXPECT_EQ(kept.Path, expected.string());
        // The 1000 bytes of a partial last Block are kept too, so the kept file equals the
        // recording byte for byte.
        EXPECT_EQ(ReadFile(expected), recorded) << "a partial last Block stays as it was";
    } else {
        EXPECT_EQ(kept.Path, "");
        EXPECT_FALSE(fs::exists(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LeftoverCaptureTest,
    testing::Values(LeftoverCase{"Empty", 0, false},
                    LeftoverCase{"OneByteShortOfABlock", BlockBytes - 1, false},
                    LeftoverCase{"OneBlock", BlockBytes, true},
                    LeftoverCase{"ThreeBlocksAndAPartialOne", 3 * BlockBytes + 1000, true}),
    [](const testing::TestParamInfo<LeftoverCase>& info) { return info.param.name; });

// A loop recording of five Blocks left with a ring record beside it.
struct RingCase {
    const char* name;
    bool recordOfThisFile;
    bool wrapped;
    std::vector<std::uint32_t> keptOrder; // file Blocks, 1-based, as kept
};

class LeftoverRingTest : public RecoveredCaptureTest,
                         public testing::WithParamInterface<RingCase> {};

TEST_P(LeftoverRingTest, AWrappedRingOfThisFileIsKeptOldestFirst_AnyOtherAsItLies) {
    // Five whole Blocks, each one distinct in content.
    const std::vector<char> recorded = Pattern(5 * BlockBytes);
    WriteFile(Capture(), recorded);
    SetModified(Capture(), RecordedAt);
    // The record carries the capture file's identity. Bumping the inode makes it describe another
    // file, which must then be kept as it lies.
    FileIdentity identity = *IdentityOfPath(Capture().string());
    if (!GetParam().recordOfThisFile)
        ++identity.inode;
    {
        FileStream ring((folder / RingFileTitle).string(), FileStream::Mode::CreateNew);
        // Position 2 with wrapped set means Block 3 is the oldest, so the kept order is 3, 4, 5,
        // 1, 2.
        WriteRingPosition(ring, {identity, 2, GetParam().wrapped});
    }

    const KeptCapture kept = TidyWorkFolderAtStart(state);

    ASSERT_EQ(kept.Error, "");
    EXPECT_EQ(kept.Path, (folder / "Tovrik-2026-12-15-0812.raw").string());
    std::vector<char> expected;
    // Block numbers are 1-based: Block b covers (b - 1) * BlockBytes up to b * BlockBytes.
    for (const std::uint32_t block : GetParam().keptOrder)
        expected.insert(expected.end(), recorded.begin() + (block - 1) * BlockBytes,
                        recorded.begin() + block * BlockBytes);
    EXPECT_EQ(ReadFile(kept.Path), expected);
    EXPECT_FALSE(fs::exists(Capture()));
    // The ring record is removed along with the capture file.
    EXPECT_FALSE(fs::exists(folder / RingFileTitle));
}

INSTANTIATE_TEST_SUITE_P(
    Records, LeftoverRingTest,
    testing::Values(RingCase{"WrappedAfterTheSecondBlock", true, true, {3, 4, 5, 1, 2}},
                    RingCase{"NotWrapped", true, false, {1, 2, 3, 4, 5}},
                    RingCase{"OfAnotherFile", false, true, {1, 2, 3, 4, 5}}),
    [](const testing::TestParamInfo<RingCase>& info) { return info.param.name; });

TEST_F(RecoveredCaptureTest, Start_DeletesEditorFilesAndLeavesTestCacheAndEarlierKeptFiles) {
    // One Block is written into each of the edit, clip, test and Spv files and into an earlier
    // kept file.
    for (const char* title :
         {EditFileTitle, ClipFileTitle, TestFileTitle, SpvFileTitle, "Tovrik-2026-01-02-0304.raw"})
        WriteFile(folder / title, Pattern(BlockBytes));

    const KeptCapture kept = TidyWorkFolderAtStart(state);

    // No capture file was present, so nothing is kept.
    EXPECT_EQ(kept.Path, "");
    EXPECT_FALSE(fs::exists(folder / EditFileTitle));
    EXPECT_FALSE(fs::exists(folder / ClipFileTitle));
    for (const char* title : {TestFileTitle, SpvFileTitle, "Tovrik-2026-01-02-0304.raw"})
        EXPECT_EQ(ReadFile(folder / title), Pattern(BlockBytes)) << title;
}

TEST_F(RecoveredCaptureTest, NameOfTheSameMinuteTaken_KeepsUnderTheNextFreeNameReplacingNothing) {
    const fs::path first = folder / "Tovrik-2026-12-15-0812.raw";
    const fs::path second = folder / "Tovrik-2026-12-15-0812-2.raw";
    WriteFile(first, Pattern(10));
    WriteFile(second, Pattern(20));
    WriteFile(Capture(), Pattern(2 * BlockBytes));
    SetModified(Capture(), RecordedAt);

    // The end-of-session path. With no suffix and "-2" both taken, the file goes to "-3" and
    // neither existing file is touched.
    const KeptCapture kept = KeepCaptureFile(state);

    EXPECT_EQ(kept.Path, (folder / "Tovrik-2026-12-15-0812-3.raw").string());
    EXPECT_EQ(ReadFile(kept.Path), Pattern(2 * BlockBytes));
    EXPECT_EQ(ReadFile(first), Pattern(10));
    EXPECT_EQ(ReadFile(second), Pattern(20));
}

TEST_F(RecoveredCaptureTest, CaptureFileThatIsALink_IsNotFollowedAndItsTargetStays) {
    const fs::path elsewhere = folder / "elsewhere.raw";
    WriteFile(elsewhere, Pattern(2 * BlockBytes));
    // The capture title is a link to another file with two Blocks.
    fs::create_symlink(elsewhere, Capture());

    const KeptCapture kept = TidyWorkFolderAtStart(state);

    EXPECT_EQ(kept.Path, "");
    // symlink_status looks at the link itself, so this checks that the link was removed while its
    // target stayed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Capture())));
    EXPECT_EQ(ReadFile(elsewhere), Pattern(2 * BlockBytes));
}

} // namespace
} // namespace tovrik
