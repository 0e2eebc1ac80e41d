// The editing, effect and playback commands of the editor window.
#include "recorder/editor/Edit.h"
#include "recorder/editor/EffectPrompts.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace tovrik {
namespace {

const char* const NoWorkFilesText =
    "The editor's work files could not be created, so the recording cannot be changed.";

} // namespace

// Only std::runtime_error becomes a message; any other exception passes through to the caller.
std::optional<std::string> TFormEdit::FailureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

bool TFormEdit::BeginEditCommand() {
    if (!state_.Editor.TakesCommands())
        return false;
    // Playback stops before the pending messages run, and the editor's state is checked again
    // afterwards because those messages may have closed the window or started another command.
    playback_.StopPlayback();
    QCoreApplication::processEvents();
    // The pending messages may have closed the window or started a command.
    return state_.Editor.TakesCommands();
}

void TFormEdit::RunLongCommand(const std::function<void()>& operation) {
    // Checked before CommandStarted, so a missing work file never marks the editor busy.
    if (!document_.HasWorkFiles()) {
        services_.UserDialogs.message(NoWorkFilesText);
        return;
    }
    // Messages that ran since the command was asked for may have started
    // playback again, or closed the window.
    playback_.StopPlayback();
    // A refused transition means the editor no longer takes commands; the operation is then
    // skipped and no progress is shown.
    if (!state_.Editor.Apply(EditorEvent::CommandStarted))
        return;
    state_.ProgressPercent = 0;
    EditorProgressBar->setValue(0);
    EditorProgressBar->show();
    state_.ShowProgress = true;
    // Catching the failure here means the progress bar is hidden, the view refreshed and
    // CommandEnded applied even when the operation throws. The message is shown only after the
    // editor has left its busy state.
    const std::optional<std::string> failure = FailureOf(operation);
    state_.ShowProgress = false;
    EditorProgressBar->hide();
    FormResize();
    state_.Editor.Apply(EditorEvent::CommandEnded);
    if (failure)
        services_.UserDialogs.message(*failure);
}

// Unlike RunLongCommand, this does not need the work files, shows no progress and applies no
// command events.
void TFormEdit::RunTableCommand(const std::function<void()>& operation) {
    const std::optional<std::string> failure = FailureOf(operation);
    FormResize();
    if (failure)
        services_.UserDialogs.message(*failure);
}

void TFormEdit::menuUndoClick() {
    if (BeginEditCommand())
        RunTableCommand([this] { processing_.UndoStep(); });
}

void TFormEdit::menuRedoClick() {
    if (BeginEditCommand())
        RunTableCommand([this] { processing_.RedoStep(); });
}

void TFormEdit::menuDeleteClick() {
    if (BeginEditCommand())
        RunTableCommand([this] { processing_.DeleteSelection(); });
}

void TFormEdit::menuCutClick() {
    if (BeginEditCommand())
        RunLongCommand([this] {
            processing_.CopySelection();
            processing_.DeleteSelection();
        });
}

void TFormEdit::menuCopyClick() {
    if (BeginEditCommand())
        RunLongCommand([this] { processing_.CopySelection(); });
}

void TFormEdit::menuPasteClick() {
    if (BeginEditCommand())
        RunLongCommand([this] { processing_.InsertBlocksAtCursor(InsertKind::Paste); });
}

void TFormEdit::menuFadeInClick() {
    if (BeginEditCommand())
        RunLongCommand(
            [this] { processing_.ApplyEffect(Effect::FadeIn(state_.SelStart, state_.SelEnd)); });
}

void TFormEdit::menuFadeOutClick() {
    if (BeginEditCommand())
        RunLongCommand(
            [this] { processing_.ApplyEffect(Effect::FadeOut(state_.SelStart, state_.SelEnd)); });
}

void TFormEdit::menuNormalizeClick() {
    if (BeginEditCommand())
        RunLongCommand([this] { processing_.ApplyEffect(Effect::Normalize()); });
}

void TFormEdit::menuAmplifyClick() {
    if (!BeginEditCommand())
        return;
    // The progress bar stays visible while the box is open.
    RunLongCommand([this] {
        const std::string answer = services_.UserDialogs.inputBox(
            "Amplify", AmplifyPrompt(processing_.FindSelectionPeak()), "100");
        const std::optional<std::int32_t> percent = AmplifyPercent(answer);
        if (percent && *percent != 100)
            processing_.ApplyEffect(Effect::Amplify(*percent));
    });
}

void TFormEdit::menuSilenceClick() {
    if (!BeginEditCommand())
        return;
    // This box is asked outside the long command, so messages can run while it is open. The state
    // is checked again before inserting.
    const std::string answer =
        services_.UserDialogs.inputBox("Insert Silence", "Insert Silence in seconds:", "0");
    std::uint32_t blocks = 0;
    // A conversion failure is shown and nothing is inserted; 0 Blocks also inserts nothing.
    if (const auto failure = FailureOf([&] { blocks = SilenceBlocksFor(answer); })) {
        services_.UserDialogs.message(*failure);
        return;
    }
    if (blocks > 0 && state_.Editor.TakesCommands())
        RunLongCommand(
            [this, blocks] { processing_.InsertBlocksAtCursor(InsertKind::Silence, blocks); });
}

// Play does not go through BeginEditCommand, so it is not stopped by the busy check here.
void TFormEdit::SBtnPlayAllClick() {
    playback_.StartPlayAll();
}

void TFormEdit::SBtnPlaySelectionClick() {
    playback_.StartPlaySelection();
}

void TFormEdit::SBtnStopClick() {
    // Ignored while a command runs, since the long commands stop playback themselves.
    if (!state_.Editor.EditorBusy())
        playback_.StopPlayback();
}

} // namespace tovrik
