// Tests of the editor window's save commands.

#include "tests/editor/EditorWindowFixture.h"
#include "tests/support/CountingStream.h"

#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tovrik {
namespace {

namespace fs = std::filesystem;
using test::MemoryStream;
using test::ScriptedDialogs;

// Binary read of the whole file into bytes. A file that is missing or cannot be opened gives an
// empty vector, so the size assertions that follow fail instead of the test crashing.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the two format flags are set here. Every other field keeps the SaveFormatSettings default,
// and with those defaults the save dialog shows the "44100Hz 16bit stereo (*.wav)" filter.
constexpr SaveFormatSettings WavCd() {
    SaveFormatSettings format;
    format.Wav = true;
    format.MP3 = false;
    return format;
}

// Every test here starts with the temporary folder as the output folder, an existing "takes"
// subfolder in it, and WAV-only output.
class EditorSave : public test::EditorWindow {
protected:
    EditorSave() {
        // Set before any save, so the first save dialog opens in the temporary folder itself,
        // which the first dialog's texts check.
        state.OutputFolder = folder.path().string();
        // Outputs are chosen inside "takes", a different folder from OutputFolder. A save
        // therefore shows whether the output folder follows the chosen file.
        fs::create_directories(folder / "takes");
        state.SaveFormat = WavCd();
    }

    // A capture in which Block b holds left samples b and right samples -b.
    void RecordNumbered(std::uint32_t blocks) {
        // Writes the capture file directly, bypassing the recorder, so each Block's samples are
        // known. Shifted, dropped or reordered Blocks then show up as byte differences in a saved
        // file.
        std::ofstream file(state.CaptureFileName, std::ios::binary);
        for (std::uint32_t b = 1; b <= blocks; ++b) {
            const std::vector<std::uint8_t> block =
                test::ConstantBlock(static_cast<std::int16_t>(b), static_cast<std::int16_t>(-b));
            // Exactly BlockBytes are written per Block, so the capture length is blocks ×
            // BlockBytes.
            file.write(reinterpret_cast<const char*>(block.data()), BlockBytes);
        }
        // Closed, and so flushed, before OpenCapture reads the file.
        file.close();
        OpenCapture(blocks);
    }

    void ChooseFile(const fs::path& path) {
        // Queues one answer for the next save dialog. Each dialog takes one answer, and a dialog
        // shown with none queued counts as cancelled, as the "cancelled" saves below rely on.
        dialogs.saveAnswers.push_back(Dialogs::SaveAnswer{path.string(), 1});
    }

    std::vector<ScriptedDialogs::Call> SaveDialogsShown() const {
        // Keeps the save-file dialogs in the order they were shown and skips message boxes and
        // questions.
        std::vector<ScriptedDialogs::Call> shown;
        for (const auto& call : dialogs.calls)
            if (call.kind == ScriptedDialogs::Kind::SaveFile)
                shown.push_back(call);
        return shown;
    }

    // The document's Blocks from..to as the editor reads them.
    std::vector<std::uint8_t> DocumentBytes(std::uint32_t from, std::uint32_t to) {
        // Reads through the editor's document, not the capture file, so the result includes fades,
        // deletes and other edits. The range is inclusive and starts at 1, so (4, 9) gives six
        // Blocks.
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> block(BlockBytes);
        for (std::uint32_t b = from; b <= to; ++b) {
            // EXPECT rather than ASSERT: a failed read marks the test as failed, and the loop
            // keeps going so the byte comparison also reports.
            EXPECT_TRUE(editor->Document().ReadBlock(b, block.data()));
            bytes.insert(bytes.end(), block.begin(), block.end());
        }
        return bytes;
    }
};

TEST_F(EditorSave, SaveAllAsWav_WritesTheEditedDocumentAndOpensTheNextDialogInItsFolder) {
    RecordNumbered(30);
    Open();
    state.SelStart = 5;
    state.SelEnd = 10;
    editor->menuFadeInClick();
    // The fade must split the level into more than one segment. Otherwise the save would only test
    // a straight copy of one run of Blocks.
    ASSERT_GT(CurrentLevel().SegCount, 1);

    const fs::path take = folder / "takes" / "take.wav";
    ChooseFile(take);
    editor->menuSaveAllClick();

    const std::vector<std::uint8_t> file = ReadFile(take);
    // 44 header bytes followed by all 30 Blocks; the faded Blocks keep their count.
    ASSERT_EQ(file.size(), 44u + 30u * BlockBytes);
    // Compared with the document as the editor reads it, so the faded Blocks must be written with
    // the fade applied.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 44, file.end()), DocumentBytes(1, 30));
    EXPECT_EQ(state.OutputFolder, take.parent_path().string());
    // The save has fully finished by the time menuSaveAllClick returns: the progress window is
    // hidden and the editor is no longer busy.
    EXPECT_FALSE(editor->FormProgress().isVisible());
    EXPECT_FALSE(state.Editor.EditorBusy());

    // No answer is queued, so this dialog is cancelled. It is still recorded, which lets its
    // starting folder be checked.
    editor->menuSaveAllClick(); // cancelled
    const auto shown = SaveDialogsShown();
    ASSERT_EQ(shown.size(), 2u);
    // Initial folder, filter text and default extension, in that order.
    EXPECT_EQ(shown[0].texts,
              (std::vector<std::string>{folder.path().string(),
                                        "44100Hz 16bit stereo (*.wav)|*.WAV", "wav"}));
    // The second dialog opens where the first file was saved, and cancelling it leaves
    // OutputFolder unchanged.
    EXPECT_EQ(shown[1].texts[0], take.parent_path().string());
    EXPECT_EQ(state.OutputFolder, take.parent_path().string());
}

TEST_F(EditorSave, SaveSelection_SavesTheSelectedBlocks_OrAsksForASelection) {
    RecordNumbered(12);
    Open();
    // A start equal to the end counts as no selection. The user is asked to select, and no save
    // dialog opens.
    state.SelStart = state.SelEnd = 4;
    editor->menuSaveSelectionClick();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"Please Select Waveform!"});
    EXPECT_TRUE(SaveDialogsShown().empty());

    // Blocks 4 to 9 inclusive, so six Blocks are saved.
    state.SelEnd = 9;
    const fs::path take = folder / "takes" / "part.wav";
    ChooseFile(take);
    editor->menuSaveSelectionClick();
    const std::vector<std::uint8_t> file = ReadFile(take);
    ASSERT_EQ(file.size(), 44u + 6u * BlockBytes);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 44, file.end()), DocumentBytes(4, 9));
}

// 243480 Blocks past the first are 24348 whole seconds: 4294967340 bytes.
TEST_F(EditorSave, WavOfFourGigabytesOrMore_IsRefusedBeforeTheDialog_Mp3IsNot) {
    // The cases straddle the WAV limit. 243481 Blocks as WAV are refused, 243480 as WAV are
    // accepted, and 243481 as MP3 are accepted because the limit applies only to WAV.
    const struct {
        std::uint32_t blocks;
        bool wav;
        bool refused;
    } cases[] = {{243481, true, true}, {243480, true, false}, {243481, false, false}};
    for (const auto& c : cases) {
        // Each case counts only its own messages and dialogs.
        dialogs.calls.clear();
        // The check runs before the dialog and the dialog is cancelled, so no audio is read and no
        // file is written.
        state.AudioStream = MemoryStream::WithoutData(std::int64_t{c.blocks} * BlockBytes);
        state.LengthBlocks = c.blocks;
        state.SaveFormat.Wav = c.wav;
        state.SaveFormat.MP3 = !c.wav;
        Open();
        editor->menuSaveAllClick(); // the dialog, if shown, is cancelled
        EXPECT_EQ(dialogs.messages().size(), c.refused ? 1u : 0u) << c.blocks;
        if (c.refused) {
            EXPECT_EQ(dialogs.messages()[0], "File size is more 4GB!");
        }
        EXPECT_EQ(SaveDialogsShown().size(), c.refused ? 0u : 1u) << c.blocks;
        // Closed so that the next case's Open builds a new level from the new length and format.
        editor->close();
    }
}

TEST_F(EditorSave, FormatsTheWriterCannotProduce_AreRefusedBeforeTheDialog) {
    RecordNumbered(3);
    Open();
    // The sample rate is changed after Open, so the check happens at save time. The message must
    // name the rate, and no dialog may open.
    state.SaveFormat.SamplePerSecond = 48000;
    editor->menuSaveAllClick();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_NE(dialogs.messages()[0].find("48000"), std::string::npos) << dialogs.messages()[0];
    EXPECT_TRUE(SaveDialogsShown().empty());
}

TEST_F(EditorSave, CancelInTheProgressWindow_LeavesNoFile_AndTheNextSaveRunsAgain) {
    RecordNumbered(40);
    Open();
    const fs::path take = folder / "takes" / "take.wav";
    ChooseFile(take);
    // A zero-delay timer fires only once an event loop runs. Here that is inside the save, while
    // the progress window is up, so the cancel lands mid-write.
    QTimer::singleShot(0, editor.get(), [this] { editor->FormProgress().BtnCancel->click(); });
    editor->menuSaveAllClick();
    // A cancelled save removes its partial output, and a cancel is not an error, so no message is
    // shown.
    EXPECT_FALSE(fs::exists(take));
    EXPECT_TRUE(dialogs.messages().empty());

    // The first answer was used by the cancelled save, so the second save needs its own.
    ChooseFile(take);
    editor->menuSaveAllClick();
    EXPECT_TRUE(editor->FormProgress().SaveRunning());
    EXPECT_EQ(fs::file_size(take), 44u + 40u * BlockBytes);
}

TEST_F(EditorSave, WhileSaving_EditsPlaybackSavesAndClosingWait) {
    RecordNumbered(40);
    Open();
    state.SelStart = 2;
    state.SelEnd = 20;
    const fs::path take = folder / "takes" / "take.wav";
    ChooseFile(take);
    bool ranDuringSave = false;
    // Runs inside the save's event processing. Every command fired here must be refused or
    // deferred while the writer is busy.
    QTimer::singleShot(0, editor.get(), [&] {
        ranDuringSave = state.Editor.EditorBusy();
        editor->menuDeleteClick();
        editor->SBtnPlayAllClick();
        editor->menuSaveAllClick();
        editor->menuSaveSettingsClick(); // the writer reads the format
        // A press on the wave would normally start a selection; the selection checks below show
        // that it did not.
        SendMouse(QEvent::MouseButtonPress, 300, 150, Qt::LeftButton, Qt::LeftButton);
        editor->close();
    });
    editor->menuSaveAllClick();

    EXPECT_TRUE(ranDuringSave);
    // The settings dialog is never shown during a save, because the writer is still reading the
    // format.
    EXPECT_EQ(saveSettingsShown, 0);
    // The delete did nothing: the length and selection are what they were before the save.
    EXPECT_EQ(state.LengthBlocks, 40u);
    EXPECT_EQ(state.SelStart, 2u);
    EXPECT_EQ(state.SelEnd, 20u);
    // The nested save opened no second dialog.
    EXPECT_EQ(SaveDialogsShown().size(), 1u);
    EXPECT_FALSE(editor->Playback().IsPlaying());
    // The file has all 40 Blocks: the delete during writing did not reach the output.
    EXPECT_EQ(fs::file_size(take), 44u + 40u * BlockBytes);
    // The close was deferred: the window stays open after the save returns.
    EXPECT_TRUE(editor->isVisible());
    editor->TimerPlayTimer(); // the close waited for the save
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(EditorSave, StopsPlaybackBeforeWriting) {
    RecordNumbered(30);
    Open();
    editor->SBtnPlayAllClick();
    // One timer tick moves playback into its running state, which the ASSERT confirms before the
    // save.
    editor->TimerPlayTimer();
    ASSERT_TRUE(editor->Playback().IsPlaying());
    const unsigned resetsBefore = output.resetCalls();
    ChooseFile(folder / "takes" / "take.wav");
    editor->menuSaveAllClick();
    EXPECT_FALSE(editor->Playback().IsPlaying());
    // The output device was reset as part of stopping, not only marked as stopped.
    EXPECT_GT(output.resetCalls(), resetsBefore);
}

TEST_F(EditorSave, Mp3WithoutTheEncoderLibrary_SaysSoAndWritesNothing) {
    RecordNumbered(5);
    // The program path points into the temporary folder, where no encoder library exists.
    system.programPathValue = (folder / "bin" / "TovrikRecorder").string();
    // The default settings give MP3 output, as the mp3 filter and extension in the settings test
    // show.
    state.SaveFormat = SaveFormatSettings{};
    Open();
    const fs::path take = folder / "takes" / "take.mp3";
    ChooseFile(take);
    editor->menuSaveAllClick();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"Lame_enc.dll did not found"});
    EXPECT_FALSE(fs::exists(take));
    // The failure comes before writing starts, so the progress window never appears.
    EXPECT_FALSE(editor->FormProgress().isVisible());
}

// Output names that are the same file as what the save reads, or as a work
// file, however spelt: each is refused before anything is created, and the
// recording and the edits stay whole.
struct SameFileCase {
    // Becomes the test name suffix through the instantiation's name generator, so it must be
    // unique and a valid identifier.
    const char* name;
    // Makes the output name in the work folder `work` and returns it.
    fs::path (*output)(const fs::path& work);
};

class EditorSaveOntoItsSource : public EditorSave,
                                public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(EditorSaveOntoItsSource, IsRefusedAndEveryFileStaysWhole) {
    RecordNumbered(12);
    Open();
    state.SelStart = 3;
    state.SelEnd = 6;
    // Fading a range makes the edit file part of what the save reads.
    editor->menuFadeInClick(); // Edit.raw becomes a source of the save
    state.SelStart = 1;
    state.SelEnd = 2;
    editor->menuCopyClick(); // Clp.raw holds the copy
    // The document as it was before the save attempt, compared again afterwards.
    const std::vector<std::uint8_t> document = DocumentBytes(1, 12);
    const fs::path work = folder.path();
    // fs::file_size throws if a file is missing, so this also checks that all three work files
    // still exist. Equal sizes show none was truncated.
    const auto sizes = [&] {
        std::vector<std::uintmax_t> result;
        for (const char* title : {"Tovrik.raw", "Edit.raw", "Clp.raw"})
            result.push_back(fs::file_size(work / title));
        return result;
    };
    const std::vector<std::uintmax_t> before = sizes();
    const fs::path output = GetParam().output(work);
    // Cleared after the edits, so only the refusal's message is counted.
    dialogs.calls.clear();

    ChooseFile(output);
    editor->menuSaveAllClick();

    ASSERT_EQ(dialogs.messages().size(), 1u);
    // rfind with position 0 is a prefix test. The message must start with the quoted output path
    // followed by "it is"; the reason after that may vary.
    EXPECT_EQ(dialogs.messages()[0].rfind("Cannot save to \"" + output.string() + "\": it is", 0),
              0u)
        << dialogs.messages()[0];
    EXPECT_EQ(sizes(), before);
    EXPECT_EQ(DocumentBytes(1, 12), document);
    // The refusal leaves the editor not busy, so later commands still run.
    EXPECT_FALSE(state.Editor.EditorBusy());
}

// Six spellings of a file the save reads or works with: each work file by name, a ".." path that
// resolves to the capture file, a hard link sharing the capture's data, and a symbolic link to the
// edit file.
INSTANTIATE_TEST_SUITE_P(
    Outputs, EditorSaveOntoItsSource,
    ::testing::Values(
        SameFileCase{"CaptureFile", [](const fs::path& work) { return work / "Tovrik.raw"; }},
        SameFileCase{"EditFile", [](const fs::path& work) { return work / "Edit.raw"; }},
        SameFileCase{"ClipboardFile", [](const fs::path& work) { return work / "Clp.raw"; }},
        SameFileCase{"OtherSpelling",
                     [](const fs::path& work) { return work / "takes" / ".." / "Tovrik.raw"; }},
        SameFileCase{"HardLink",
                     [](const fs::path& work) {
                         // The hard link adds a second name for the capture file without changing
                         // its size, so the size check still holds.
                         fs::create_hard_link(work / "Tovrik.raw", work / "takes" / "take.wav");
                         return work / "takes" / "take.wav";
                     }},
        SameFileCase{"SymbolicLink",
                     [](const fs::path& work) {
                         fs::create_symlink(work / "Edit.raw", work / "takes" / "take.wav");
                         return work / "takes" / "take.wav";
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorSave, EmptyDocument_HasNothingToSave) {
    // Zero Blocks: the refusal comes before any dialog.
    Record(0);
    Open();
    editor->menuSaveAllClick();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"There is no audio to save."});
    EXPECT_TRUE(SaveDialogsShown().empty());
}

TEST_F(EditorSave, SaveSettings_ShowsTheSharedDialogThenBuildsTheFilter) {
    RecordNumbered(3);
    Open();
    state.SaveFormat = SaveFormatSettings{};
    state.SaveFormat.BitRate = 192;
    state.SaveFormat.Mode = 1;
    // Goes through the button, not the menu handler. The shared settings dialog is shown once,
    // then the filter is built from the settings.
    editor->SBtnSettings->click();
    EXPECT_EQ(saveSettingsShown, 1);
    // In the expected text, bit rate 192 with Mode 1 becomes "192 kbps joint stereo".
    EXPECT_EQ(editor->SaveDialog1.filter, "192 kbps joint stereo (*.mp3)|*.MP3");
    EXPECT_EQ(editor->SaveDialog1.defaultExtension, "mp3");
}

TEST_F(EditorSave, SaveSettings_OpenWhileALongEditRuns) {
    RecordNumbered(40);
    Open();
    state.SelStart = 1;
    state.SelEnd = 40;
    // Chosen once the edit has begun, between two of its Blocks.
    bool chosenWhileBusy = false;
    QTimer whileBusy;
    // Interval 0 with a repeating timer fires on every pass of the event loop. It checks until the
    // normalize has started, then stops after one choice.
    whileBusy.setInterval(0);
    QObject::connect(&whileBusy, &QTimer::timeout, [&] {
        // Passes fired before the edit starts are skipped, so the settings are chosen only while
        // the editor is busy.
        if (!state.Editor.EditorBusy())
            return;
        whileBusy.stop();
        chosenWhileBusy = true;
        editor->menuSaveSettingsClick();
    });
    whileBusy.start();
    editor->menuNormalizeClick();

    // Stays false if the normalize never processes events while busy, which fails the test.
    EXPECT_TRUE(chosenWhileBusy);
    // Unlike during a save, the settings dialog opens during an edit.
    EXPECT_EQ(saveSettingsShown, 1);
}

// Closing the editor with edits not saved since: what each answer to the
// question leads to, and how each way of closing asks.
struct UnsavedCloseCase {
    const char* name;
    Dialogs::UnsavedAnswer answer;
    // What the save of a Save answer meets.
    enum class SaveMeets { Nothing, FileChosen, DialogCancelled, MissingFolder, ProgressCancel };
    SaveMeets save;
    // Whether the window is expected to be gone after the exit command.
    bool closes;
};

class EditorUnsavedClose : public EditorSave,
                           public testing::WithParamInterface<UnsavedCloseCase> {};

TEST_P(EditorUnsavedClose, AsksFirstAndClosesOnlyAfterDiscardOrACompleteSave) {
    using SaveMeets = UnsavedCloseCase::SaveMeets;
    const UnsavedCloseCase& c = GetParam();
    RecordNumbered(30);
    Open();
    state.SelStart = 5;
    state.SelEnd = 10;
    editor->menuFadeInClick();
    const Level edited = CurrentLevel();
    // The fade counts as unsaved, so closing must ask the question.
    ASSERT_TRUE(editor->HasUnsavedEdits());
    const fs::path take = folder / "takes" / "take.wav";
    // One answer for the first question only.
    dialogs.unsavedAnswers = {c.answer};
    // FileChosen and ProgressCancel get a usable path. MissingFolder gets a path in a folder that
    // does not exist, so writing fails. The other cases queue nothing, so a save dialog, if shown,
    // is cancelled.
    if (c.save == SaveMeets::FileChosen || c.save == SaveMeets::ProgressCancel)
        ChooseFile(take);
    if (c.save == SaveMeets::MissingFolder)
        ChooseFile(folder / "gone" / "take.wav");
    if (c.save == SaveMeets::ProgressCancel)
        QTimer::singleShot(0, editor.get(), [this] { editor->FormProgress().BtnCancel->click(); });

    editor->menuExit->trigger();

    ASSERT_FALSE(dialogs.calls.empty());
    // The question must come first, before any save dialog.
    EXPECT_EQ(dialogs.calls[0], (ScriptedDialogs::Call{ScriptedDialogs::Kind::AskSaveDiscardCancel,
                                                       {"The changes made in the editor have "
                                                        "not been saved."}}));
    EXPECT_EQ(editor->isVisible(), !c.closes);
    // Only a completed save leaves a file. A cancelled write or a failed save leaves none.
    EXPECT_EQ(fs::exists(take), c.save == SaveMeets::FileChosen);
    if (c.save == SaveMeets::FileChosen) {
        EXPECT_EQ(fs::file_size(take), 44u + 30u * BlockBytes);
    }
    if (c.closes)
        return;
    // Nothing changed: the edit is still there, and the next close asks again.
    EXPECT_EQ(CurrentLevel().SegCount, edited.SegCount);
    EXPECT_TRUE(fs::exists(state.EditFileName));
    dialogs.calls.clear();
    // Discard is queued, so this close, if it asks, closes.
    dialogs.unsavedAnswers = {Dialogs::UnsavedAnswer::Discard};
    editor->close(); // the window's close box
    // The window's close box asks exactly once, like the menu.
    EXPECT_EQ(dialogs.calls.size(), 1u);
    EXPECT_FALSE(editor->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EditorUnsavedClose,
    testing::Values(UnsavedCloseCase{"Cancel", Dialogs::UnsavedAnswer::Cancel,
                                     UnsavedCloseCase::SaveMeets::Nothing, false},
                    UnsavedCloseCase{"Discard", Dialogs::UnsavedAnswer::Discard,
                                     UnsavedCloseCase::SaveMeets::Nothing, true},
                    UnsavedCloseCase{"Save", Dialogs::UnsavedAnswer::Save,
                                     UnsavedCloseCase::SaveMeets::FileChosen, true},
                    UnsavedCloseCase{"SaveDialogCancelled", Dialogs::UnsavedAnswer::Save,
                                     UnsavedCloseCase::SaveMeets::DialogCancelled, false},
                    UnsavedCloseCase{"SaveFails", Dialogs::UnsavedAnswer::Save,
                                     UnsavedCloseCase::SaveMeets::MissingFolder, false},
                    UnsavedCloseCase{"SaveCancelledWhileWriting", Dialogs::UnsavedAnswer::Save,
                                     UnsavedCloseCase::SaveMeets::ProgressCancel, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorSave, UnsavedEdits_AreOnlyThoseSinceTheEditorOpenedOrItsWholeWasSaved) {
    // Counts the unsaved-changes questions asked so far.
    const auto questions = [this] {
        return std::count_if(dialogs.calls.begin(), dialogs.calls.end(), [](const auto& call) {
            return call.kind == ScriptedDialogs::Kind::AskSaveDiscardCancel;
        });
    };
    RecordNumbered(30);
    Open();
    editor->close();
    EXPECT_EQ(questions(), 0) << "nothing edited, nothing asked";

    Open();
    state.SelStart = 5;
    state.SelEnd = 10;
    editor->menuDeleteClick();
    ChooseFile(folder / "takes" / "part.wav");
    // Saving only a selection does not count as saving the document.
    editor->menuSaveSelectionClick();
    EXPECT_TRUE(editor->HasUnsavedEdits()) << "a part of the document is not the document";
    ChooseFile(folder / "takes" / "all.wav");
    editor->menuSaveAllClick();
    EXPECT_FALSE(editor->HasUnsavedEdits());
    // Undo after a full save makes the document differ from what was saved.
    editor->menuUndoClick();
    EXPECT_TRUE(editor->HasUnsavedEdits()) << "an undo changes the document too";
    editor->close();
    // Only the second close asked; the first had no edits.
    EXPECT_EQ(questions(), 1);
}

TEST_F(EditorSave, SaveAllOfTheUneditedRecording_SavesTheRecording_AnEditedOneDoesNot) {
    RecordNumbered(30);
    // Marks the recording itself as not saved yet.
    state.RecordingUnsaved = true;
    Open();
    state.SelStart = 5;
    state.SelEnd = 10;
    editor->menuFadeInClick();
    ChooseFile(folder / "takes" / "edited.wav");
    editor->menuSaveAllClick();
    // Saving an edited document does not save the recording, so the flag stays set.
    EXPECT_TRUE(state.RecordingUnsaved);
    // The full save cleared the unsaved edits, so this close does not ask.
    editor->close();

    // Reopening builds the level again from the capture, so this save writes the unedited
    // recording and clears the flag.
    Open();
    ChooseFile(folder / "takes" / "recording.wav");
    editor->menuSaveAllClick();
    EXPECT_FALSE(state.RecordingUnsaved);
}

} // namespace
} // namespace tovrik
