// The save command of both windows, from its checks to the writer's end: the
// checks before the save dialog, the file-type filter, the dialog, the checks
// again once it has closed, and the WAV or MP3 writer under the progress
// window (WAV, MP3, FLAC, Ogg Opus or Ogg Vorbis). Used by the recorder window's Save As and the
// editor's Save All and Save Selection.
#pragma once

#include "recorder/core/global.h"
#include "recorder/export/SaveJob.h"
#include "recorder/platform/Dialogs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrik {

// The window that shows a running save and offers Cancel, and so the
// SaveProgress the writers report to: TFormProgress, or a test's. It keeps
// the save's percentage for its timer to show (ProgressPercent) and whether
// Cancel was pressed (SaveRunning is then clear); each report lets the
// window's pending messages run, its Cancel among them.
class SaveProgressWindow : public SaveProgress {
public:
    // Shows the window for a save to the file named `outputName`: the save
    // runs (SaveRunning) at 0 %.
    virtual void ShowSave(const std::string& outputName) = 0;
    // Closes it once the writer has finished.
    virtual void CloseSave() = 0;
};

// One save command as a window gives it: the document Blocks From..To, the
// window's save dialog, and what only the window knows.
struct SaveCommand {
    std::uint32_t From = 1;
    std::uint32_t To = 0;
    // The window's save dialog (SaveDialog1); its filter, default extension
    // and folder are set here before it is shown.
    Dialogs::SaveRequest* Dialog = nullptr;
    // Asked once the dialog has closed, which let messages run: false when
    // the window can no longer save (a recording started, the editor closed).
    std::function<bool()> StillMaySave;
    // The audio to save, asked once the save is sure to run.
    std::function<std::vector<SourceRun>()> Runs;
    // Run right before and right after the writer (stop playback, hold the
    // editor's commands; redraw).
    std::function<void()> BeforeRun;
    std::function<void()> AfterRun;
};

// The steps every save command takes, for one window.
class SaveFlow {
public:
    // `settingsChanged` runs when the flow has changed a setting (the output
    // folder), so that the settings file keeps it; may be empty.
    SaveFlow(SharedState& state, Dialogs& dialogs, SaveProgressWindow& progress,
             std::vector<std::string> encoderLibraryPaths,
             std::function<void()> settingsChanged = {});

    // True while a save runs; the windows then refuse every command that
    // could change the audio being saved or start another save.
    bool Saving() const { return saving_; }

    // The whole command: refuses a save that may not run (no audio, a WAV
    // format the writer does not know, a WAV of 4 GiB or more: each said),
    // builds the filter, asks for the file (on OK its folder becomes
    // OutputFolder), checks again, and runs the writer. True only when the
    // writer wrote the whole file: not after a refusal, a failure or Cancel.
    bool Save(const SaveCommand& command);

private:
    bool MaySave(std::uint32_t from, std::uint32_t to);
    std::optional<std::string> AskOutputPath(Dialogs::SaveRequest& dialog);
    // Runs the WAV or MP3 writer with the progress window shown, then shows
    // what the writer has to tell. An output that is a source of the save or
    // a work file is refused first, with a message, and nothing is created.
    // True when the whole file was written.
    bool RunSave(const SaveJob& job);
    // The writer of the save format's file type.
    SaveMessage RunWriter(const SaveJob& job, SaveProgress& progress);
    // The title of the save format, the program and its version, and the
    // day the capture file was last written (in UTC).
    SaveTags TagsOfSave() const;
    // The work folder's files, whichever of them the save reads.
    std::vector<std::string> WorkFilePaths() const;

    SharedState& state_;
    Dialogs& dialogs_;
    SaveProgressWindow& progress_;
    std::vector<std::string> encoderLibraryPaths_;
    std::function<void()> settingsChanged_;
    bool saving_ = false;
};

} // namespace tovrik
