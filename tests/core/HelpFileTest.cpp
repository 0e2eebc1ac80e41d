// The Help menus' manual: found beside the program or in its installed data
// folder, and "not found" only when neither holds it.
#include "recorder/core/HelpFile.h"

#include "recorder/core/InstallLayout.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::ScriptedDialogs;

// The temporary folder stands for the install prefix, with a bin folder inside. The fake system
// reports a program path in bin.
class HelpFileTest : public ::testing::Test {
protected:
    HelpFileTest() {
        fs::create_directories(dir / "bin");
        // Only the program's path is reported; no program file is created.
        system.programPathValue = program.string();
    }

    void CreateManual(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "<html></html>";
    }

    test::TempDir dir;
    fs::path program = dir / "bin" / "TovrikRecorder";
    fs::path beside = dir / "bin" / "TovrikRecorder.html";
    // InstalledDataFolder derives this from the same program path, so both places lie under the
    // temporary prefix.
    fs::path installed = fs::path(InstalledDataFolder(program.string())) / "TovrikRecorder.html";
    test::FakeSystem system;
    ScriptedDialogs dialogs;
};

TEST_F(HelpFileTest, InstalledManual_LiesInTheDataFolderUnderTheSamePrefix) {
    // rfind from position 0 returns 0 only when the path starts with the prefix folder.
    EXPECT_EQ(installed.string().rfind(dir.path().string() + "/", 0), 0u) << installed;
    // The data folder differs from the program's folder, so the two lookups are distinct.
    EXPECT_NE(installed.parent_path(), beside.parent_path());
}

TEST_F(HelpFileTest, ManualBesideTheProgram_IsOpenedFirst) {
    CreateManual(beside);
    CreateManual(installed);

    OpenHelpFile(dialogs, system);

    // With manuals in both places, only the one beside the program is opened.
    EXPECT_EQ(dialogs.calls, (std::vector<ScriptedDialogs::Call>{
                                 {ScriptedDialogs::Kind::OpenDocument, {beside.string()}}}));
}

TEST_F(HelpFileTest, InstalledManual_IsOpenedWhenNoneIsBesideTheProgram) {
    CreateManual(installed);
    // A folder of the manual's name is no manual.
    fs::create_directory(beside);

    // The folder beside the program is skipped as no manual, and the installed file is opened.
    OpenHelpFile(dialogs, system);

    EXPECT_EQ(dialogs.calls, (std::vector<ScriptedDialogs::Call>{
                                 {ScriptedDialogs::Kind::OpenDocument, {installed.string()}}}));
}

TEST_F(HelpFileTest, NoManual_SaysWhereItWasLookedFor) {
    OpenHelpFile(dialogs, system);

    // The message names the program's folder first, then the data folder.
    EXPECT_EQ(dialogs.messages(),
              (std::vector<std::string>{"The help file TovrikRecorder.html was not found in " +
                                        beside.parent_path().string() + " or " +
                                        installed.parent_path().string() + "."}));
}

} // namespace
} // namespace tovrik
