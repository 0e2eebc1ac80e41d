// Tests of the save command both windows run: its steps in order, where it
// stops, and a second save asked for while one runs.

#include "recorder/export/SaveFlow.h"
#include "tests/support/CountingStream.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovrik {
namespace {

using Log = std::vector<std::string>;

// The progress window as the flow uses it, each call logged.
class LoggedWindow final : public SaveProgressWindow {
public:
    explicit LoggedWindow(Log& log) : log_(log) {}
    void ShowSave(const std::string& outputName) override { log_.push_back("show " + outputName); }
    void CloseSave() override { log_.push_back("close"); }
    void Report(float) override {
        if (whileMessagesRun) {
            auto run = std::move(whileMessagesRun);
            run();
        }
    }
    bool Cancelled() const override { return false; }
    std::function<void()> whileMessagesRun; // run once, at the first report

private:
    Log& log_;
};

class SaveCommandFlow : public testing::Test {
protected:
    SaveCommandFlow() {
        state.WorkFolder = (folder / "work").string();
        state.OutputFolder = (folder / "before").string();
        state.SaveFormat.Wav = true;
        state.SaveFormat.MP3 = false;
    }

    // A command over `blocks` Blocks of the source that logs its own steps.
    SaveCommand Command(std::uint32_t blocks, bool stillMaySave = true) {
        return {.From = 1,
                .To = blocks,
                .Dialog = &dialog,
                .StillMaySave = [this, stillMaySave] { return stillMaySave; },
                .Runs =
                    [this, blocks] {
                        log.push_back("runs");
                        return std::vector<SourceRun>{{&source, "source", 1, blocks, 0}};
                    },
                .BeforeRun = [this] { log.push_back("before"); },
                .AfterRun = [this] { log.push_back("after"); }};
    }

    void AnswerDialogWith(const std::filesystem::path& file) {
        dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{file.string()});
    }

    test::TempDir folder;
    SharedState state;
    test::ScriptedDialogs dialogs;
    Log log;
    LoggedWindow window{log};
    SaveFlow flow{state, dialogs, window, {}};
    Dialogs::SaveRequest dialog;
    test::MemoryStream source{std::vector<std::uint8_t>(3 * BlockBytes)};
};

TEST_F(SaveCommandFlow, Runs_FilterDialogRecheckThenTheWriterUnderTheWindow) {
    std::filesystem::create_directory(folder / "chosen");
    AnswerDialogWith(folder / "chosen" / "take.wav");

    EXPECT_TRUE(flow.Save(Command(3)));

    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].texts,
              (std::vector<std::string>{(folder / "before").string(),
                                        "44100Hz 16bit stereo (*.wav)|*.WAV", "wav"}));
    EXPECT_EQ(dialog.filter, "44100Hz 16bit stereo (*.wav)|*.WAV");
    EXPECT_EQ(log, (Log{"before", "runs", "show take.wav", "close", "after"}));
    EXPECT_EQ(state.OutputFolder, (folder / "chosen").string());
    EXPECT_EQ(std::filesystem::file_size(folder / "chosen" / "take.wav"), 44u + 3 * BlockBytes);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_FALSE(flow.Saving());
}

// Where the command stops: nothing is written, the writer's steps never run,
// and the output folder changes only with a confirmed dialog.
TEST_F(SaveCommandFlow, StopsBeforeTheDialog_AtACancelledDialog_OrWhenTheWindowCanNoLongerSave) {
    const struct {
        const char* name;
        std::uint32_t blocks;
        bool cancelDialog;
        bool stillMaySave;
        std::vector<std::string> messages;
        std::size_t dialogsShown;
        bool folderChanges;
    } cases[] = {
        {"no audio", 0, false, true, {"There is no audio to save."}, 0, false},
        {"WAV of 4 GiB", 243481, false, true, {"File size is more 4GB!"}, 0, false},
        {"dialog cancelled", 3, true, true, {}, 1, false},
        {"recording started meanwhile", 3, false, false, {}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.OutputFolder = (folder / "before").string();
        dialogs.calls.clear();
        dialogs.saveAnswers.clear();
        log.clear();
        if (!c.cancelDialog)
            AnswerDialogWith(folder / "take.wav");

        EXPECT_FALSE(flow.Save(Command(c.blocks, c.stillMaySave)));

        EXPECT_EQ(dialogs.messages(), c.messages);
        EXPECT_EQ(dialogs.calls.size(), c.dialogsShown + c.messages.size());
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(std::filesystem::exists(folder / "take.wav"));
        EXPECT_EQ(state.OutputFolder,
                  c.folderChanges ? folder.path().string() : (folder / "before").string());
    }
}

// A save command that arrives while the writer lets messages run is refused
// without a dialog; the running save ends as it would have.
TEST_F(SaveCommandFlow, ASecondSaveWhileOneRuns_IsRefusedWithoutADialog) {
    AnswerDialogWith(folder / "first.wav");
    AnswerDialogWith(folder / "second.wav");
    bool secondRan = true;
    window.whileMessagesRun = [&] {
        EXPECT_TRUE(flow.Saving());
        secondRan = flow.Save(Command(3));
    };

    EXPECT_TRUE(flow.Save(Command(3)));

    EXPECT_FALSE(secondRan);
    EXPECT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(log, (Log{"before", "runs", "show first.wav", "close", "after"}));
    EXPECT_TRUE(std::filesystem::exists(folder / "first.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder / "second.wav"));
}

} // namespace
} // namespace tovrik
