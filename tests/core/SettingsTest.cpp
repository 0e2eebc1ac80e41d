// Tests of the INI settings file: values read, defaults, out-of-range values
// and writing back.

#include "recorder/core/Settings.h"

#include "recorder/core/FileStream.h"
#include "recorder/core/WorkFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so that posix_spawn can hand the test's own environment to the settings child
// process spawned in KilledWhileWriting_LeavesOneWholeVersionAndNothingElse.
extern char** environ;

namespace tovrik {
namespace {

using ::testing::HasSubstr;

// Points $HOME at a folder of the test for as long as it lives.
class HomeFolderOverride {
public:
    // Remembers $HOME only if it was set, then overwrites it. ReadSettings gives the output folder
    // this value by default, as MissingFile_GivesTheDefaults shows, so tests can compare it
    // against a path they know.
    explicit HomeFolderOverride(const std::string& home) {
        if (const char* old = std::getenv("HOME"))
            previous_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    // Puts back the $HOME seen at construction. If there was none, it removes the variable, so
    // later tests in the same process find the environment as it was before.
    ~HomeFolderOverride() {
        if (previous_)
            setenv("HOME", previous_->c_str(), 1);
        else
            unsetenv("HOME");
    }
    // Copying is deleted: a copy's destructor would restore $HOME while the original still expects
    // its own value to be in place.
    HomeFolderOverride(const HomeFolderOverride&) = delete;
    HomeFolderOverride& operator=(const HomeFolderOverride&) = delete;

private:
    // Stays empty when $HOME was unset at construction, and the destructor then unsets it instead
    // of setting it.
    std::optional<std::string> previous_;
};

// The members are initialised in declaration order, and that order matters. dir must exist before
// home and iniPath are derived from it, and home must exist before homeOverride uses it.
// Destruction runs in reverse, so $HOME is restored before the folder is removed. Each test gets a
// fresh folder, so the INI file starts out missing.
class SettingsTest : public ::testing::Test {
protected:
    // The temporary ofstream closes at the end of the statement, so the whole text is on disk
    // before the next call reads it.
    void WriteIni(const std::string& text) { std::ofstream(iniPath) << text; }

    // Reads the whole file, byte for byte, through its stream buffer, so tests can search the
    // exact text that WriteSettings produced.
    std::string ReadIni() const {
        std::ifstream in(iniPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TempDir dir;
    std::string home = (dir / "home").string();
    HomeFolderOverride homeOverride{home};
    // The settings file sits directly in the test folder, not in the overridden home folder.
    std::string iniPath = (dir / "TovrikRecorder.INI").string();
};

TEST(SettingsPath, IsProgramPathWithIniAppended) {
    // The settings path is the program path with ".INI" appended, not a replaced extension.
    EXPECT_EQ(SettingsPath("/opt/tovrik/TovrikRecorder"), "/opt/tovrik/TovrikRecorder.INI");
}

// Where the settings go for a program file in a folder of the test.
class SettingsFileChoiceTest : public ::testing::Test {
protected:
    // Only the program folder is created; the program file itself never exists, so only the folder
    // and any INI file beside it decide the choice.
    SettingsFileChoiceTest() { std::filesystem::create_directories(programFolder); }

    // Passes the configuration folder as a string; an empty string stands for no known
    // configuration folder, as in NoConfigurationFolderKnown_StaysBesideTheProgram.
    std::string Choose() const {
        return ChooseSettingsFile((programFolder / "TovrikRecorder").string(), config.string());
    }

    test::TempDir dir;
    std::filesystem::path programFolder = dir / "bin";
    // Not created by the fixture, so the choice cannot depend on this folder already existing.
    std::filesystem::path config = dir / "config";
    std::string beside = (programFolder / "TovrikRecorder.INI").string();
    // The fallback location, inside a "TovrikRecorder" subfolder of the configuration folder.
    std::string inConfig = (config / "TovrikRecorder" / "TovrikRecorder.INI").string();
};

// Beside the program is chosen both before the file exists and after it has been written, so an
// existing file does not change the choice.
TEST_F(SettingsFileChoiceTest, WritableProgramFolder_KeepsTheFileBesideTheProgram) {
    EXPECT_EQ(Choose(), beside);
    std::ofstream(beside) << "[Window Colors]\nColor=2\n";
    EXPECT_EQ(Choose(), beside);
}

// A directory at the file's path cannot be written as a file, so the configuration folder wins
// even though the program folder itself is writable.
TEST_F(SettingsFileChoiceTest, NoFileCanBeWrittenBesideTheProgram_UsesTheConfigurationFolder) {
    // A folder in the file's place.
    std::filesystem::create_directory(beside);
    EXPECT_EQ(Choose(), inConfig);

    // A program folder that is gone.
    programFolder = dir / "gone";
    EXPECT_EQ(Choose(), inConfig);
}

TEST_F(SettingsFileChoiceTest, ReadOnlyFileOrFolder_UsesTheConfigurationFolder) {
    // Permission bits do not stop root, so as root the read-only cases below would choose beside
    // the program and fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anything; the installed-program test covers this as nobody";
    std::ofstream(beside) << "[Window Colors]\nColor=2\n";
    // The file exists but only its owner may read it, so it cannot be rewritten in place.
    std::filesystem::permissions(beside, std::filesystem::perms::owner_read);
    EXPECT_EQ(Choose(), inConfig);

    std::filesystem::remove(beside);
    // With the file removed and the folder made read-and-search only, no new file can be created
    // beside the program.
    std::filesystem::permissions(programFolder, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    EXPECT_EQ(Choose(), inConfig);
    // Restores write permission so that the next step can create the file again, and so that
    // TempDir can remove the folder afterwards.
    std::filesystem::permissions(programFolder, std::filesystem::perms::owner_all);

    // A writable file in a folder that is not: the file is replaced from
    // its folder.
    std::ofstream(beside) << "[Window Colors]\nColor=2\n";
    std::filesystem::permissions(programFolder, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    EXPECT_EQ(Choose(), inConfig);
    // Restored again so that cleanup of the temporary folder can delete the file inside it.
    std::filesystem::permissions(programFolder, std::filesystem::perms::owner_all);
}

TEST_F(SettingsFileChoiceTest, NoConfigurationFolderKnown_StaysBesideTheProgram) {
    std::filesystem::create_directory(beside);
    // With no configuration folder to fall back on, the unusable place beside the program is still
    // returned.
    EXPECT_EQ(ChooseSettingsFile((programFolder / "TovrikRecorder").string(), ""), beside);
}

// Both "config" and "TovrikRecorder" are missing before the write, so WriteSettings must create
// every parent folder of the path.
TEST_F(SettingsTest, WriteIntoAMissingFolder_CreatesItAndReadsBack) {
    const std::string path = (dir / "config" / "TovrikRecorder" / "TovrikRecorder.INI").string();
    SharedState written;
    written.ColorScheme = 3;
    written.SaveFormat.BitRate = 192;

    // The third argument is the recording mode index, which ReadSettings hands back as
    // recordingModeIndex rather than storing it in SharedState.
    WriteSettings(written, path, 2);

    SharedState read;
    EXPECT_EQ(ReadSettings(read, path).recordingModeIndex, 2);
    EXPECT_EQ(read.ColorScheme, 3);
    EXPECT_EQ(read.SaveFormat.BitRate, 192);
}

TEST_F(SettingsTest, MissingFile_GivesTheDefaults) {
    // The fields below are set to non-default values first, so the test can only pass if
    // ReadSettings resets every field when there is no file.
    SharedState state;
    // Values of an earlier read must not survive.
    state.SaveFormat.Wav = true;
    state.SaveFormat.MP3 = false;
    state.SaveFormat.BitRate = 64;
    state.SaveFormat.SamplePerSecond = 11025;
    state.OutputFolder = "/elsewhere";
    state.ColorScheme = 4;

    const int index = ReadSettings(state, iniPath).recordingModeIndex;

    const SaveFormatSettings& f = state.SaveFormat;
    EXPECT_FALSE(f.Wav);
    EXPECT_EQ(f.SamplePerSecond, 44100u);
    EXPECT_EQ(f.BitPerSample, 16);
    EXPECT_EQ(f.Channels, 2);
    EXPECT_TRUE(f.MP3);
    EXPECT_EQ(f.BitRate, 128);
    EXPECT_EQ(f.Mode, 0);
    EXPECT_FALSE(f.VBR);
    EXPECT_EQ(f.MinBitRate, 32);
    EXPECT_EQ(f.MaxBitRate, 320);
    EXPECT_EQ(f.VBRQuality, 0);
    EXPECT_FALSE(f.Copyright);
    EXPECT_FALSE(f.Original);
    EXPECT_FALSE(f.Private);
    // The default output folder is the $HOME set by the fixture.
    EXPECT_EQ(state.OutputFolder, home);
    EXPECT_EQ(index, 0);
    // Index 0 is the first recording mode item, "Continuous".
    EXPECT_EQ(RecordingModeItems()[index], "Continuous");
    // The colour schemes are numbered from 1, so the default is 1, not 0.
    EXPECT_EQ(state.ColorScheme, 1);
}

// Every field is set away from its default, and the title and folder hold quotes, spaces and
// non-ASCII text, so a key that is not written, or a value that is quoted wrongly, shows up in the
// comparison.
TEST_F(SettingsTest, EveryKey_RoundTripsThroughTheFile) {
    SharedState written;
    SaveFormatSettings& f = written.SaveFormat;
    f.Wav = true;
    f.SamplePerSecond = 22050;
    f.BitPerSample = 8;
    f.Channels = 1;
    f.MP3 = false;
    f.BitRate = 192;
    f.Mode = 3;
    f.VBR = true;
    f.MinBitRate = 64;
    f.MaxBitRate = 256;
    f.VBRQuality = 7;
    f.Copyright = true;
    f.Original = true;
    f.Private = true;
    f.Flac = true;
    f.FlacSamplePerSecond = 11025;
    f.FlacBitPerSample = 8;
    f.FlacChannels = 1;
    f.FlacLevel = 8;
    f.Opus = true;
    f.OpusBitRate = 256;
    f.OpusChannels = 1;
    f.Vorbis = true;
    f.VorbisQuality = -1;
    f.VorbisChannels = 1;
    f.Title = "早晨 \"take\" 1";
    written.OutputFolder = "/home/user/录音 2024";
    written.ColorScheme = 5;

    WriteSettings(written, iniPath, 6);
    SharedState read;
    const int index = ReadSettings(read, iniPath).recordingModeIndex;

    // Compares the whole SaveFormatSettings with its operator==, so this also covers fields not
    // named in this test.
    EXPECT_EQ(read.SaveFormat, written.SaveFormat);
    EXPECT_EQ(read.OutputFolder, written.OutputFolder);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(read.ColorScheme, 5);
}

// Only Wav and the folder differ from the defaults, so every other line shows the value written
// for a default field.
TEST_F(SettingsTest, WrittenFile_HoldsTheKeysInOrderWithBooleansAsOneAndZero) {
    SharedState state;
    state.SaveFormat.Wav = true;
    state.OutputFolder = "/music";
    WriteSettings(state, iniPath, 2);

    std::vector<std::string> lines;
    std::istringstream text(ReadIni());
    // Empty lines are dropped, so blank separators between sections do not affect the comparison;
    // order and content of every other line do.
    for (std::string line; std::getline(text, line);)
        if (!line.empty())
            lines.push_back(line);

    EXPECT_THAT(lines,
                ::testing::ElementsAre(
                    "[Save Format]", "Wav=1", "SamplePerSecond=44100", "BitPerSample=16",
                    "Channels=2", "MP3=1", "BitRate=128", "Mode=0", "VBR=0", "MinBitRate=32",
                    "MaxBitRate=320", "VBRQuality=0", "Copyright=0", "Original=0", "Private=0",
                    "Flac=0", "FlacSamplePerSecond=44100", "FlacBitPerSample=16", "FlacChannels=2",
                    "FlacLevel=5", "Opus=0", "OpusBitRate=128", "OpusChannels=2", "Vorbis=0",
                    "VorbisQuality=5", "VorbisChannels=2", "Title=", "[Output Folder]",
                    "Name=/music", "[Recording Mode]", "Index=2", "[Window Colors]", "Color=1"));
}

// A file written before FLAC and Ogg were offered keeps its WAV choice.
TEST_F(SettingsTest, FileWithoutTheNewFormatsKeys_ReadsAsBefore) {
    // Only three keys are present. Every missing key must take its default without any problem
    // being reported.
    WriteIni("[Save Format]\nWav=1\nMP3=0\nSamplePerSecond=22050\n");
    SharedState read;
    EXPECT_EQ(ReadSettings(read, iniPath).problem, "");

    // A default-constructed SaveFormatSettings holds the same defaults that ReadSettings applies
    // to missing keys.
    SaveFormatSettings expected;
    expected.Wav = true;
    expected.MP3 = false;
    expected.SamplePerSecond = 22050;
    EXPECT_EQ(read.SaveFormat, expected);
}

TEST_F(SettingsTest, Write_KeepsOtherEntriesOfTheFile) {
    // "Extra" is an unknown key inside a known section and "[Other]" is an unknown section. Both
    // must survive a write that replaces BitRate.
    WriteIni("[Save Format]\nBitRate=64\nExtra=kept\n[Other]\nKey=value\n");
    SharedState state;
    state.SaveFormat.BitRate = 320;

    WriteSettings(state, iniPath, 0);

    const std::string text = ReadIni();
    EXPECT_THAT(text, HasSubstr("Extra=kept"));
    // The unknown section keeps its key on the line right after its header.
    EXPECT_THAT(text, HasSubstr("[Other]\nKey=value"));
    SharedState read;
    ReadSettings(read, iniPath);
    EXPECT_EQ(read.SaveFormat.BitRate, 320);
}

// A folder name written at close and what the "Name" line must then be;
// nullptr where only the round trip matters.
struct FolderNameCase {
    // Used as the test name by the instantiation lambda, so it must consist of letters, digits and
    // underscores only.
    const char* name;
    std::string folder;
    // The exact "Name" line expected in the file, or nullptr when only the round trip is checked.
    const char* line;
};

// Combines SettingsTest's temporary folder and $HOME override with a FolderNameCase parameter.
class FolderNameTest : public SettingsTest, public ::testing::WithParamInterface<FolderNameCase> {};

TEST_P(FolderNameTest, RoundTripsUnchangedAndChangesNothingElse) {
    const FolderNameCase& c = GetParam();
    SharedState written;
    // Channels, ColorScheme and the index are set away from their defaults, so a folder name that
    // injected other keys would be seen changing them.
    written.SaveFormat.Channels = 1;
    written.ColorScheme = 3;
    written.OutputFolder = c.folder;

    WriteSettings(written, iniPath, 4);
    SharedState read;
    const int index = ReadSettings(read, iniPath).recordingModeIndex;

    EXPECT_EQ(read.OutputFolder, c.folder);
    EXPECT_EQ(read.SaveFormat, written.SaveFormat);
    EXPECT_EQ(read.ColorScheme, 3);
    EXPECT_EQ(index, 4);
    // The name is one line: nothing it holds starts another.
    const std::string text = ReadIni();
    // The line count of a file written with these settings. A raw line break left in the name
    // would raise it, and a name that swallowed other lines would lower it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 39) << text;
    // nullptr cases, such as bytes that are not UTF-8 mixed with a line break, check only that the
    // name reads back and disturbs nothing.
    if (c.line) {
        EXPECT_THAT(text, HasSubstr(std::string("\n") + c.line + "\n"));
    }
}

// Names are written unquoted unless they hold a line break or carriage return, have leading or
// trailing blanks, or start and end with a matching quote. Quoted names escape backslash, newline
// and CR as \\, \n and \r. A tab stays raw, and inner quotes are left as they stand: "\"/tmp\""
// becomes Name=""/tmp"", and reading strips only the outer pair.
INSTANTIATE_TEST_SUITE_P(
    Names, FolderNameTest,
    ::testing::Values(
        // Ordinary names, also with INI punctuation inside, as they stand.
        FolderNameCase{"Plain", "/home/user/music", "Name=/home/user/music"},
        FolderNameCase{"Brackets", "/data/[old]", "Name=/data/[old]"},
        FolderNameCase{"SectionLike", "[Save Format]", "Name=[Save Format]"},
        FolderNameCase{"Equals", "/a=b/Channels=0", "Name=/a=b/Channels=0"},
        FolderNameCase{"Semicolon", ";not a comment", "Name=;not a comment"},
        FolderNameCase{"Backslash", "/tmp/a\\nb", "Name=/tmp/a\\nb"},
        FolderNameCase{"InnerQuotes", "/tmp/\"x\" y", "Name=/tmp/\"x\" y"},
        FolderNameCase{"OpeningQuoteOnly", "\"/tmp", "Name=\"/tmp"},
        FolderNameCase{"QuotesThatDoNotMatch", "'/tmp\"", "Name='/tmp\""},
        FolderNameCase{"NotUtf8", "/tmp/\xff\xfe\x80", "Name=/tmp/\xff\xfe\x80"},
        FolderNameCase{"Empty", "", "Name="},
        // Names that would not read back as they stand go in quotes.
        FolderNameCase{"LineBreakInjection", "/tmp/x\n[Save Format]\nChannels=0",
                       "Name=\"/tmp/x\\n[Save Format]\\nChannels=0\""},
        FolderNameCase{"CarriageReturn", "/tmp/x\r\nColor=5", "Name=\"/tmp/x\\r\\nColor=5\""},
        FolderNameCase{"TrailingBlanks", "/tmp/x  ", "Name=\"/tmp/x  \""},
        FolderNameCase{"LeadingTab", "\t/tmp", "Name=\"\t/tmp\""},
        FolderNameCase{"QuotedName", "\"/tmp\"", "Name=\"\"/tmp\"\""},
        FolderNameCase{"SingleQuotedName", "'/tmp'", "Name=\"'/tmp'\""},
        FolderNameCase{"BackslashesInQuotedName", "/a\\nb\\ \n", "Name=\"/a\\\\nb\\\\ \\n\""},
        FolderNameCase{"OnlyBlanks", "   ", "Name=\"   \""},
        FolderNameCase{"NotUtf8WithLineBreak", "\xc3\n\xff", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, FileAboveOneMebibyte_IsNotParsedAndSaysSoOnce) {
    // A valid file, made large by a comment after its keys.
    std::string text = "[Window Colors]\nColor=4\n;";
    // Padding with 'x' after the ';' turns all of it into one comment line. The file is then (1 <<
    // 20) + 1 = 1048577 bytes, one byte over the limit.
    text.resize((1 << 20) + 1, 'x');
    WriteIni(text);
    SharedState state;

    const SettingsRead result = ReadSettings(state, iniPath);

    // Color=4 sits at the very start of the file, but it is ignored: an oversized file is not
    // parsed at all, and the default 1 is used.
    EXPECT_EQ(state.ColorScheme, 1);
    EXPECT_THAT(result.problem, HasSubstr(iniPath));
    EXPECT_THAT(result.problem, HasSubstr("larger than 1 MiB"));

    // At close the file becomes the program's own again.
    WriteSettings(state, iniPath, 0);
    // After the write the file holds only the program's own keys, far under 1 KiB, so nothing of
    // the oversized text is carried over.
    EXPECT_LT(std::filesystem::file_size(iniPath), 1024u);
    SharedState again;
    EXPECT_EQ(ReadSettings(again, iniPath).problem, "");
}

TEST_F(SettingsTest, FileOfExactlyOneMebibyte_IsRead) {
    std::string text = "[Window Colors]\nColor=4\n;";
    // Exactly 1048576 bytes: the limit includes a file of that size.
    text.resize(1 << 20, 'x');
    WriteIni(text);
    SharedState state;

    EXPECT_EQ(ReadSettings(state, iniPath).problem, "");
    EXPECT_EQ(state.ColorScheme, 4);
}

TEST_F(SettingsTest, PipeInPlaceOfTheFile_GivesTheDefaultsWithoutWaiting) {
    // Opening a FIFO for reading blocks until a writer appears, so ReadSettings must detect that
    // the path is not a regular file before it reads.
    ASSERT_EQ(::mkfifo(iniPath.c_str(), 0600), 0);
    SharedState state;
    state.ColorScheme = 4;

    const SettingsRead result = ReadSettings(state, iniPath);

    // ColorScheme was 4 before the read, so 1 shows that the defaults were applied.
    EXPECT_EQ(state.ColorScheme, 1);
    EXPECT_THAT(result.problem, HasSubstr("not a regular file"));
    // Writing must fail with FileError instead of writing into the pipe.
    EXPECT_THROW(WriteSettings(state, iniPath, 0), FileError);
}

TEST_F(SettingsTest, ValuesThatCannotBeUsed_AreNamedInOneMessage) {
    // The file lists BitRate, SamplePerSecond, then Wav. The message at 464 names them in the
    // order the program writes its keys, followed by Color, not in the file's order.
    WriteIni("[Save Format]\nBitRate=-1\nSamplePerSecond=12345\nWav=yes\nChannels=1\n"
             "[Window Colors]\nColor=9\n");
    SharedState state;

    const SettingsRead result = ReadSettings(state, iniPath);

    EXPECT_EQ(result.problem, "The settings file \"" + iniPath +
                                  "\" holds values that cannot be used for Wav, "
                                  "SamplePerSecond, BitRate, Color; their defaults are used.");
    // The usable Channels=1 is still applied next to the unusable values.
    EXPECT_EQ(state.SaveFormat.Channels, 1);
}

TEST_F(SettingsTest, UsableValuesAndMissingKeys_SayNothing) {
    // VBR=5 is a usable boolean, because any non-zero value is true, and Index=7 is the last valid
    // mode. Missing keys are not problems either.
    WriteIni("[Save Format]\nBitRate=192\nMode=2\nVBR=5\n[Recording Mode]\nIndex=7\n");
    SharedState state;
    EXPECT_EQ(ReadSettings(state, iniPath).problem, "");
}

// A NUL byte ended SimpleIni's reading of the file, and the write at close
// then dropped everything after it; lines that are no entry are passed over.
TEST_F(SettingsTest, LinesHoldingANulByteOrNoEntry_AreSkippedAndTheRestIsReadAndKept) {
    const std::string text = std::string("[Save Format]\nBitRate=192\nChannels=1\0garbage\n") +
                             "a line that is no entry\n[Window Colors\n=no key\n\x01\xff\n"
                             "Wav=1\n[Window Colors]\nColor=4\n[Other]\nTheirs=kept\n";
    // A binary write of the exact size, so every byte of the text reaches the file unchanged.
    std::ofstream(iniPath, std::ios::binary).write(text.data(), static_cast<long>(text.size()));
    SharedState state;

    ReadSettings(state, iniPath);

    EXPECT_EQ(state.SaveFormat.BitRate, 192);
    EXPECT_EQ(state.SaveFormat.Channels, 2) << "the line holding the NUL is skipped";
    // Wav=1 comes after the unclosed "[Window Colors" line, which does not start a section, so the
    // key still belongs to [Save Format].
    EXPECT_TRUE(state.SaveFormat.Wav);
    EXPECT_EQ(state.ColorScheme, 4);

    WriteSettings(state, iniPath, 0);
    const std::string written = ReadIni();
    // The rewritten file holds no NUL byte.
    EXPECT_EQ(written.find('\0'), std::string::npos);
    EXPECT_THAT(written, HasSubstr("Color=4"));
    // The unknown section after the skipped lines is still carried over by the write.
    EXPECT_THAT(written, HasSubstr("Theirs=kept"));
}

TEST_F(SettingsTest, FullDisk_WriteFailsNamingTheFileAndLeavesTheOldOne) {
    // A 64 KiB file system; when it cannot be mounted, the test is skipped with the reason given.
    test::SmallFileSystem disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const std::string path = (disk / "TovrikRecorder.INI").string();
    SharedState before;
    before.ColorScheme = 4;
    WriteSettings(before, path, 3);
    // The content of the first, successful write, which must still be there after the failed one.
    const std::string old = test::ReadText(path);
    {
        // Fills the disk to its last byte.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string page(4096, 'x');
        // Writes and flushes 4 KiB pages until one of them fails, so the file system has no room
        // left.
        while (filler.write(page.data(), static_cast<long>(page.size())) && filler.flush()) {
        }
    }
    SharedState changed;
    changed.ColorScheme = 2;
    // An 8192-character folder name makes the new file larger than any space that may remain after
    // the last failed page.
    changed.OutputFolder = std::string(8192, 'f');

    try {
        WriteSettings(changed, path, 0);
        ADD_FAILURE() << "the write succeeded on a full disk";
    } catch (const FileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(path));
    }

    // The failed write leaves the earlier file unchanged.
    EXPECT_EQ(test::ReadText(path), old);
    std::vector<std::string> entries = test::Entries(disk.path());
    std::sort(entries.begin(), entries.end());
    // Only the settings file and the filler are left, so the failed write left no other file
    // behind.
    EXPECT_EQ(entries, (std::vector<std::string>{"TovrikRecorder.INI", "filler"}));
}

// A process writing the settings over and over (tests/core/child) is killed
// wherever it happens to be, twenty times: the file always holds one whole
// version, and nothing else is left beside it.
TEST_F(SettingsTest, KilledWhileWriting_LeavesOneWholeVersionAndNothingElse) {
    const std::filesystem::path folder = dir / "settings";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "TovrikRecorder.INI").string();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fromChild[2];
        // O_CLOEXEC keeps both pipe ends out of the child. Only the dup2 onto descriptor 1 hands
        // the write end over, as standard output.
        ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::string program = TOVRIK_SETTINGS_CHILD;
        std::string ini = path;
        char* argv[] = {program.data(), ini.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Without closing the parent's write end, a child that dies without writing would not give
        // end of file, and the read at 555 could not fail on that.
        close(fromChild[1]);
        char said[8] = {};
        pollfd wait{fromChild[0], POLLIN, 0};
        // Waits up to 60 seconds for the child to print something, up to 7 bytes. Once it has, the
        // child is killed right away, at whatever point of its writing it has reached.
        const bool writing = poll(&wait, 1, 60000) > 0 && read(fromChild[0], said, 7) > 0;
        kill(child, SIGKILL);
        // Reaps the killed child, so each round leaves no zombie process and the next round starts
        // clean.
        waitpid(child, nullptr, 0);
        close(fromChild[0]);
        ASSERT_TRUE(writing) << "the child never wrote the settings";

        SharedState read;
        EXPECT_EQ(ReadSettings(read, path).problem, "");
        // Either value is accepted, because the kill may come before or after any given write
        // completes.
        EXPECT_TRUE(read.ColorScheme == 2 || read.ColorScheme == 4) << read.ColorScheme;
        // The 16384-character folder name must read back whole, so a torn write would show here.
        EXPECT_EQ(read.OutputFolder, "/music/" + std::string(16384, 'f'));
        // No other file is left in the folder after the kill.
        EXPECT_EQ(test::Entries(folder), std::vector<std::string>{"TovrikRecorder.INI"});
    }
}

// A missing file is the normal first start, so it gives no message.
TEST_F(SettingsTest, MissingFile_SaysNothing) {
    SharedState state;
    EXPECT_EQ(ReadSettings(state, iniPath).problem, "");
}

// One entry of the file and what it reads as.
struct ValueCase {
    const char* name;
    const char* ini;
    const char* field;
    // int64 so that values such as 44100 and the booleans fit in one type.
    std::int64_t expected;
};

// Maps a key name to the field ReadSettings fills, with booleans as 0 or 1 and "Index" as the
// returned mode index. An unknown name records a failure and returns -1, so no case can pass by
// naming a field that is not checked.
std::int64_t FieldValue(const SharedState& state, int index, const std::string& field) {
    const SaveFormatSettings& f = state.SaveFormat;
    if (field == "Wav")
        return f.Wav;
    if (field == "MP3")
        return f.MP3;
    if (field == "VBR")
        return f.VBR;
    if (field == "Private")
        return f.Private;
    if (field == "SamplePerSecond")
        return f.SamplePerSecond;
    if (field == "BitPerSample")
        return f.BitPerSample;
    if (field == "Channels")
        return f.Channels;
    if (field == "BitRate")
        return f.BitRate;
    if (field == "MinBitRate")
        return f.MinBitRate;
    if (field == "MaxBitRate")
        return f.MaxBitRate;
    if (field == "Mode")
        return f.Mode;
    if (field == "VBRQuality")
        return f.VBRQuality;
    if (field == "Index")
        return index;
    if (field == "Color")
        return state.ColorScheme;
    ADD_FAILURE() << "no field " << field;
    return -1;
}

// Combines SettingsTest's temporary folder and $HOME override with a ValueCase parameter.
class SettingsValueTest : public SettingsTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValueTest, ReadsAsExpected) {
    const ValueCase& c = GetParam();
    // The INI text is written as given, and each case then reads only the one field it names.
    WriteIni(c.ini);
    SharedState state;
    const int index = ReadSettings(state, iniPath).recordingModeIndex;
    EXPECT_EQ(FieldValue(state, index, c.field), c.expected) << c.ini;
}

// Out-of-range cases pick values that would be valid after wrapping. 65544 - 65536 = 8 would pass
// as a 16-bit BitPerSample, and 4294967296 wraps to 0 in 32 bits, so a default in those cases
// shows the range is checked before narrowing. MP3 defaults to true, so "no" reading as 1 shows
// that words are rejected, not taken as false.
INSTANTIATE_TEST_SUITE_P(
    IniValues, SettingsValueTest,
    ::testing::Values(
        // Booleans are integers, anything but 0 is true.
        ValueCase{"Wav_One_ReadsAsTrue", "[Save Format]\nWav=1\n", "Wav", 1},
        ValueCase{"MP3_Zero_ReadsAsFalse", "[Save Format]\nMP3=0\n", "MP3", 0},
        ValueCase{"Wav_Five_ReadsAsTrue", "[Save Format]\nWav=5\n", "Wav", 1},
        ValueCase{"VBR_MinusOne_ReadsAsTrue", "[Save Format]\nVBR=-1\n", "VBR", 1},
        ValueCase{"Private_Zero_ReadsAsFalse", "[Save Format]\nPrivate=0\n", "Private", 0},
        // Sections and keys are found whatever their case.
        ValueCase{"LowerCaseSectionAndKey_AreFound", "[save format]\nWAV=1\n", "Wav", 1},
        // Blanks around a value do not matter.
        ValueCase{"BitRate_BlanksAround_ReadsAsTheNumber", "[Save Format]\nBitRate = 192 \n",
                  "BitRate", 192},
        // Not a whole number: the default.
        ValueCase{"Wav_Word_ReadsAsDefault", "[Save Format]\nWav=yes\n", "Wav", 0},
        ValueCase{"MP3_Word_ReadsAsDefault", "[Save Format]\nMP3=no\n", "MP3", 1},
        ValueCase{"BitRate_Word_ReadsAsDefault", "[Save Format]\nBitRate=fast\n", "BitRate", 128},
        ValueCase{"BitRate_Empty_ReadsAsDefault", "[Save Format]\nBitRate=\n", "BitRate", 128},
        ValueCase{"BitRate_TrailingLetters_ReadsAsDefault", "[Save Format]\nBitRate=12abc\n",
                  "BitRate", 128},
        ValueCase{"MinBitRate_Fraction_ReadsAsDefault", "[Save Format]\nMinBitRate=3.5\n",
                  "MinBitRate", 32},
        // Outside the range of the field: the default, not a wrapped value.
        ValueCase{"BitPerSample_Above16Bits_ReadsAsDefault", "[Save Format]\nBitPerSample=65544\n",
                  "BitPerSample", 16},
        ValueCase{"Channels_Negative_ReadsAsDefault", "[Save Format]\nChannels=-1\n", "Channels",
                  2},
        ValueCase{"SamplePerSecond_Negative_ReadsAsDefault", "[Save Format]\nSamplePerSecond=-1\n",
                  "SamplePerSecond", 44100},
        ValueCase{"SamplePerSecond_Above32Bits_ReadsAsDefault",
                  "[Save Format]\nSamplePerSecond=4294967296\n", "SamplePerSecond", 44100},
        ValueCase{"SamplePerSecond_11025_ReadsAsIt", "[Save Format]\nSamplePerSecond=11025\n",
                  "SamplePerSecond", 11025},
        ValueCase{"BitRate_Above32Bits_ReadsAsDefault", "[Save Format]\nBitRate=99999999999\n",
                  "BitRate", 128},
        // Values the save-format dialog does not offer: the default, so that
        // no save fails on them.
        ValueCase{"SamplePerSecond_12345_ReadsAsDefault", "[Save Format]\nSamplePerSecond=12345\n",
                  "SamplePerSecond", 44100},
        ValueCase{"BitPerSample_12_ReadsAsDefault", "[Save Format]\nBitPerSample=12\n",
                  "BitPerSample", 16},
        ValueCase{"BitPerSample_8_ReadsAsIt", "[Save Format]\nBitPerSample=8\n", "BitPerSample", 8},
        ValueCase{"Channels_Seven_ReadsAsDefault", "[Save Format]\nChannels=7\n", "Channels", 2},
        ValueCase{"BitRate_MinusOne_ReadsAsDefault", "[Save Format]\nBitRate=-1\n", "BitRate", 128},
        ValueCase{"BitRate_100_ReadsAsDefault", "[Save Format]\nBitRate=100\n", "BitRate", 128},
        ValueCase{"BitRate_320_ReadsAsIt", "[Save Format]\nBitRate=320\n", "BitRate", 320},
        ValueCase{"MinBitRate_7_ReadsAsDefault", "[Save Format]\nMinBitRate=7\n", "MinBitRate", 32},
        ValueCase{"MaxBitRate_999_ReadsAsDefault", "[Save Format]\nMaxBitRate=999\n", "MaxBitRate",
                  320},
        ValueCase{"Mode_Two_ReadsAsIt", "[Save Format]\nMode=2\n", "Mode", 2},
        ValueCase{"Mode_Four_ReadsAsDefault", "[Save Format]\nMode=4\n", "Mode", 0},
        ValueCase{"VBRQuality_Eight_ReadsAsIt", "[Save Format]\nVBRQuality=8\n", "VBRQuality", 8},
        ValueCase{"VBRQuality_Nine_ReadsAsDefault", "[Save Format]\nVBRQuality=9\n", "VBRQuality",
                  0},
        // The recording mode is one of the eight items, else "Continuous".
        ValueCase{"Index_Seven_ReadsAsIt", "[Recording Mode]\nIndex=7\n", "Index", 7},
        ValueCase{"Index_OutOfRange_ReadsAsContinuous", "[Recording Mode]\nIndex=8\n", "Index", 0},
        ValueCase{"Index_Negative_ReadsAsContinuous", "[Recording Mode]\nIndex=-1\n", "Index", 0},
        ValueCase{"Index_Word_ReadsAsContinuous", "[Recording Mode]\nIndex=loop\n", "Index", 0},
        // The colour scheme is one of the five, else the first.
        ValueCase{"Color_Five_ReadsAsIt", "[Window Colors]\nColor=5\n", "Color", 5},
        ValueCase{"Color_Zero_ReadsAsOne", "[Window Colors]\nColor=0\n", "Color", 1},
        ValueCase{"Color_OutOfRange_ReadsAsOne", "[Window Colors]\nColor=6\n", "Color", 1},
        ValueCase{"Color_Negative_ReadsAsOne", "[Window Colors]\nColor=-3\n", "Color", 1},
        // A value in double quotes is read without them.
        ValueCase{"Color_Quoted_ReadsWithoutQuotes", "[Window Colors]\nColor=\"4\"\n", "Color", 4},
        ValueCase{"BitRate_QuotedWithBlanksAround_ReadsAsTheNumber",
                  "[Save Format]\nBitRate = \"192\" \n", "BitRate", 192},
        ValueCase{"Wav_Quoted_ReadsAsTrue", "[Save Format]\nWav=\"1\"\n", "Wav", 1},
        ValueCase{"BitRate_OpeningQuoteOnly_ReadsAsDefault", "[Save Format]\nBitRate=\"192\n",
                  "BitRate", 128},
        // Single quotes too, as the profile functions strip them; only a
        // matching pair.
        ValueCase{"Index_SingleQuoted_ReadsWithoutQuotes", "[Recording Mode]\nIndex='2'\n", "Index",
                  2},
        ValueCase{"Color_SingleQuotedWithBlanksAround_ReadsAsTheNumber",
                  "[Window Colors]\nColor = '4' \n", "Color", 4},
        ValueCase{"BitRate_MixedQuotes_ReadsAsDefault", "[Save Format]\nBitRate='192\"\n",
                  "BitRate", 128},
        ValueCase{"BitRate_OpeningSingleQuoteOnly_ReadsAsDefault", "[Save Format]\nBitRate='192\n",
                  "BitRate", 128},
        // Of a key given twice the first counts, also across a repeated section.
        ValueCase{"Color_GivenTwice_FirstCounts", "[Window Colors]\nColor=3\nColor=5\n", "Color",
                  3},
        ValueCase{"Color_InRepeatedSection_FirstCounts",
                  "[Window Colors]\nColor=2\n[Other]\n[Window Colors]\nColor=4\n", "Color", 2},
        ValueCase{"Color_FirstOfTwoOutOfRange_ReadsAsOne", "[Window Colors]\nColor=9\nColor=5\n",
                  "Color", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The output folder as read, and after the start-up rule for an empty one.
struct OutputFolderCase {
    const char* name;
    const char* ini;
    // The expected value right after ReadSettings.
    const char* afterRead; // nullptr: the home folder
    // The expected value after FixOutputFolder.
    const char* afterFix;  // nullptr: the home folder
};

class OutputFolderTest : public SettingsTest,
                         public ::testing::WithParamInterface<OutputFolderCase> {};

TEST_P(OutputFolderTest, EmptyNameBecomesTheHomeFolderAtStart) {
    const OutputFolderCase& c = GetParam();
    WriteIni(c.ini);
    SharedState state;

    // An explicitly empty Name is kept as empty here, while a missing Name already reads as the
    // home folder.
    ReadSettings(state, iniPath);
    EXPECT_EQ(state.OutputFolder, c.afterRead ? c.afterRead : home);
    // Turns an empty output folder into the home folder and leaves any other name as it is.
    FixOutputFolder(state);
    EXPECT_EQ(state.OutputFolder, c.afterFix ? c.afterFix : home);
}

// EmptyQuotedName shows that "" read without its quotes counts as empty, so the start-up fix
// replaces it as well.
INSTANTIATE_TEST_SUITE_P(
    OutputFolderNames, OutputFolderTest,
    ::testing::Values(
        OutputFolderCase{"EmptyName", "[Output Folder]\nName=\n", "", nullptr},
        OutputFolderCase{"NoName", "[Output Folder]\n", nullptr, nullptr},
        OutputFolderCase{"NamedFolder_Kept", "[Output Folder]\nName=/music/saved\n", "/music/saved",
                         "/music/saved"},
        OutputFolderCase{"QuotedName_ReadWithoutQuotes",
                         "[Output Folder]\nName=\"/tmp/some folder\"\n", "/tmp/some folder",
                         "/tmp/some folder"},
        OutputFolderCase{"SingleQuotedName_ReadWithoutQuotes",
                         "[Output Folder]\nName='/tmp/a\\nb'\n", "/tmp/a\\nb", "/tmp/a\\nb"},
        OutputFolderCase{"NameGivenTwice_FirstCounts",
                         "[Output Folder]\nName=/first\nName=/second\n", "/first", "/first"},
        OutputFolderCase{"EmptyQuotedName", "[Output Folder]\nName=\"\"\n", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, LoopThreeMinutes_IsBackAfterRestart) {
    SharedState before;
    // Sets the loop fields for index 1, as choosing the mode in the program would, before the
    // index is saved.
    ApplyRecordingMode(before, 1);
    WriteSettings(before, iniPath, 1);

    SharedState after;
    const int index = ReadSettings(after, iniPath).recordingModeIndex;
    ApplyRecordingMode(after, index);

    EXPECT_EQ(index, 1);
    EXPECT_EQ(RecordingModeItems()[index], "Loop 3 min");
    EXPECT_TRUE(after.LoopMode);
    // 90 is 3 minutes times 30, the same ratio every loop mode in the RecordingModes cases uses.
    EXPECT_EQ(after.LoopHalves, 90);
}

TEST_F(SettingsTest, UnwritableFile_ThrowsFileErrorNamingTheFile) {
    // A path below a regular file cannot be created, also not by root.
    std::ofstream(dir / "not-a-folder") << "x";
    const std::string path = (dir / "not-a-folder" / "TovrikRecorder.INI").string();
    SharedState state;

    try {
        WriteSettings(state, path, 0);
        // FAIL returns from the test, so a write that succeeds does not fall through to the catch
        // block.
        FAIL() << "no FileError";
    } catch (const FileError& error) {
        EXPECT_THAT(error.what(), HasSubstr(path));
    }
}

struct RecordingModeCase {
    int index;
    const char* item;
    bool loopMode;
    std::int32_t loopMinutes;
    std::int32_t timeScaleMinutes;
    std::int32_t loopHalves;
};

// Uses only ApplyRecordingMode on a fresh SharedState, with no files and no $HOME override.
class RecordingModeTest : public ::testing::TestWithParam<RecordingModeCase> {};

TEST_P(RecordingModeTest, SetsTheLoopVariables) {
    const RecordingModeCase& c = GetParam();
    SharedState state;
    state.LoopMinutes = 15; // kept by "Continuous"
    // 240 differs from every value a mode sets, so each case proves TimeScaleMinutes was written.
    state.TimeScaleMinutes = 240;

    ApplyRecordingMode(state, c.index);

    EXPECT_EQ(RecordingModeItems()[c.index], c.item);
    EXPECT_EQ(state.LoopMode, c.loopMode);
    EXPECT_EQ(state.LoopMinutes, c.loopMinutes);
    EXPECT_EQ(state.TimeScaleMinutes, c.timeScaleMinutes);
    EXPECT_EQ(state.LoopHalves, c.loopHalves);
}

// Each loop mode sets LoopMinutes and TimeScaleMinutes to its minutes and LoopHalves to minutes
// times 30, e.g. 60 gives 1800. "Continuous" keeps LoopMinutes 15 and shows LoopHalves 450 = 15 ×
// 30, but resets TimeScaleMinutes to 3.
INSTANTIATE_TEST_SUITE_P(RecordingModes, RecordingModeTest,
                         ::testing::Values(RecordingModeCase{0, "Continuous", false, 15, 3, 450},
                                           RecordingModeCase{1, "Loop 3 min", true, 3, 3, 90},
                                           RecordingModeCase{2, "Loop 5 min", true, 5, 5, 150},
                                           RecordingModeCase{3, "Loop10 min", true, 10, 10, 300},
                                           RecordingModeCase{4, "Loop15 min", true, 15, 15, 450},
                                           RecordingModeCase{5, "Loop 20 min", true, 20, 20, 600},
                                           RecordingModeCase{6, "Loop 30 min", true, 30, 30, 900},
                                           RecordingModeCase{7, "Loop 60 min", true, 60, 60, 1800}),
                         [](const auto& info) {
                             // "Loop10 min" -> "Loop10min": test names are letters and digits.
                             std::string name;
                             // Keeps only letters and digits, since a parameterised test name may
                             // not hold spaces.
                             for (const char c : std::string_view(info.param.item))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             // All eight item names stay distinct after stripping, as test names
                             // must be.
                             return name;
                         });

TEST(RecordingMode, SwitchingFromLoopToContinuous_KeepsTheLoopLength) {
    SharedState state;
    ApplyRecordingMode(state, 6); // "Loop 30 min"
    ApplyRecordingMode(state, 0); // "Continuous"

    EXPECT_FALSE(state.LoopMode);
    EXPECT_EQ(state.LoopMinutes, 30);
    // 900 = 30 × 30: the loop length set by "Loop 30 min" is kept.
    EXPECT_EQ(state.LoopHalves, 900);
    // "Continuous" still sets the time scale to 3 minutes, whatever the loop length was.
    EXPECT_EQ(state.TimeScaleMinutes, 3);
}

TEST(RecordingMode, IndexOutsideTheItems_IsContinuous) {
    // Below zero, one past the last item and far past it, all after mode 7 has set a 60-minute
    // loop.
    for (const int index : {-1, 8, 100}) {
        SharedState state;
        ApplyRecordingMode(state, 7);
        ApplyRecordingMode(state, index);
        EXPECT_FALSE(state.LoopMode) << index;
        // The 60 minutes set by index 7 are kept, just as "Continuous" keeps the loop length.
        EXPECT_EQ(state.LoopMinutes, 60) << index;
        EXPECT_EQ(state.TimeScaleMinutes, 3) << index;
    }
}

} // namespace
} // namespace tovrik
