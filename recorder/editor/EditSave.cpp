// The save commands of the editor window.
#include "recorder/editor/Edit.h"
#include "recorder/export/SaveFilter.h"

namespace tovrik {

void TFormEdit::menuSaveAllClick() {
    if (!state_.EditorBusy)
        SaveRange(1, state_.LengthBlocks);
}

void TFormEdit::menuSaveSelectionClick() {
    if (state_.EditorBusy)
        return;
    if (state_.SelStart == state_.SelEnd) {
        services_.UserDialogs.message("Please Select Waveform!");
        return;
    }
    SaveRange(state_.SelStart, state_.SelEnd);
}

void TFormEdit::menuSaveSettingsClick() {
    // The writer reads the format while it runs.
    if (state_.EditorBusy)
        return;
    if (services_.ShowSaveSettings)
        services_.ShowSaveSettings();
    BuildSaveFilter();
}

void TFormEdit::BuildSaveFilter() {
    const SaveFilter filter = SaveFilterOf(state_.SaveFormat);
    SaveDialog1.filter = filter.Filter;
    SaveDialog1.defaultExtension = filter.DefaultExtension;
}

void TFormEdit::SaveRange(std::uint32_t from, std::uint32_t to) {
    if (!saveFlow_->MaySave(from, to))
        return;
    BuildSaveFilter();
    SaveDialog1.folder = state_.OutputFolder;
    const std::optional<std::string> path = saveFlow_->AskOutputPath(SaveDialog1);
    if (!path || !shown_ || state_.EditorBusy)
        return;
    if (playback_.IsPlaying())
        playback_.StopPlayback();
    PlacePlayCursor();
    state_.EditorBusy = true;
    saveFlow_->RunSave({from, to, document_.RunsOf(from, to), *path});
    state_.EditorBusy = false;
    DrawWaveform();
    client_->update();
}

} // namespace tovrik
