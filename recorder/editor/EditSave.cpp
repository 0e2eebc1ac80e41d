// The save commands of the editor window.
#include "recorder/editor/Edit.h"
#include "recorder/export/SaveFilter.h"

namespace tovrik {

void TFormEdit::menuSaveAllClick() {
    if (!state_.Editor.EditorBusy())
        SaveRange(1, state_.LengthBlocks);
}

bool TFormEdit::HasUnsavedEdits() const {
    return document_.Segments.Changes != savedChanges_;
}

bool TFormEdit::MayDiscardEdits() {
    if (!HasUnsavedEdits())
        return true;
    switch (services_.UserDialogs.askSaveDiscardCancel(
        "The changes made in the editor have not been saved.")) {
    case Dialogs::UnsavedAnswer::Save:
        return !state_.Editor.EditorBusy() && SaveRange(1, state_.LengthBlocks) &&
               !HasUnsavedEdits();
    case Dialogs::UnsavedAnswer::Discard:
        return true;
    case Dialogs::UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

void TFormEdit::menuSaveSelectionClick() {
    if (state_.Editor.EditorBusy())
        return;
    if (state_.SelStart == state_.SelEnd) {
        services_.UserDialogs.message("Please Select Waveform!");
        return;
    }
    SaveRange(state_.SelStart, state_.SelEnd);
}

void TFormEdit::menuSaveSettingsClick() {
    // The writer reads the format while it runs; a long edit does not.
    if (saveFlow_->Saving())
        return;
    if (services_.ShowSaveSettings)
        services_.ShowSaveSettings();
    BuildSaveFilter();
}

void TFormEdit::BuildSaveFilter() {
    ApplySaveFilter(state_.SaveFormat, SaveDialog1);
}

bool TFormEdit::SaveRange(std::uint32_t from, std::uint32_t to) {
    const bool saved =
        saveFlow_->Save({.From = from,
                         .To = to,
                         .Dialog = &SaveDialog1,
                         // The dialog let messages run: the editor may have closed or started
                         // a command.
                         .StillMaySave = [this] { return state_.Editor.TakesCommands(); },
                         .Runs = [this, from, to] { return document_.RunsOf(from, to); },
                         .BeforeRun =
                             [this] {
                                 if (playback_.IsPlaying())
                                     playback_.StopPlayback();
                                 PlacePlayCursor();
                                 state_.Editor.Apply(EditorEvent::CommandStarted);
                             },
                         .AfterRun =
                             [this] {
                                 state_.Editor.Apply(EditorEvent::CommandEnded);
                                 DrawWaveform();
                                 client_->update();
                             }});
    if (saved && from == 1 && to == state_.LengthBlocks) {
        savedChanges_ = document_.Segments.Changes;
        // Unedited, the document is the recording itself (unless it is the
        // found recording "test", which the recorder never deletes).
        if (savedChanges_ == openedChanges_ && state_.CaptureFileName != state_.TestFileName)
            state_.RecordingUnsaved = false;
    }
    return saved;
}

} // namespace tovrik
