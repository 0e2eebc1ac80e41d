/*
 * Carries a window's save command through to a writer. Save checks the range and, for WAV, the
 * format and the size, then asks for the path, and then asks the window through StillMaySave
 * whether it can still save. RunSave refuses an output that is a source or a work file, then sets
 * saving_ and shows the progress window around RunWriter, which picks the writer through
 * SaveTypeOf. saving_ is the shared state: while a writer lets window messages run, it keeps a
 * second Save out and tells the windows to refuse their other commands.
 */
#include "recorder/export/SaveFlow.h"

#include "recorder/core/WorkFiles.h"
#include "recorder/export/MP3Save.h"
#include "recorder/export/OpusSave.h"
#include "recorder/export/SaveFilter.h"
#include "recorder/export/SndfileSave.h"
#include "recorder/export/WavSave.h"

#include <ctime>
#include <filesystem>
#include <utility>

#include <sys/stat.h>

namespace tovrik {

SaveFlow::SaveFlow(SharedState& state, Dialogs& dialogs, SaveProgressWindow& progress,
                   std::vector<std::string> encoderLibraryPaths,
                   std::function<void()> settingsChanged)
    : state_(state), dialogs_(dialogs), progress_(progress),
      encoderLibraryPaths_(std::move(encoderLibraryPaths)),
      settingsChanged_(std::move(settingsChanged)) {}

// The dialog lets window messages run, so saving_ and StillMaySave are checked again after it
// closes. Runs is asked for only once every check has passed. AfterRun is called whether the
// writer succeeded, failed or was cancelled.
bool SaveFlow::Save(const SaveCommand& command) {
    if (!MaySave(command.From, command.To))
        return false;
    const std::optional<std::string> path = AskOutputPath(*command.Dialog);
    if (!path || saving_ || (command.StillMaySave && !command.StillMaySave()))
        return false;
    if (command.BeforeRun)
        command.BeforeRun();
    const bool saved = RunSave({command.From, command.To, command.Runs(), *path, TagsOfSave()});
    if (command.AfterRun)
        command.AfterRun();
    return saved;
}

SaveTags SaveFlow::TagsOfSave() const {
    SaveTags tags{state_.SaveFormat.Title, std::string("TovrikRecorder ") + TOVRIK_VERSION, {}};
    // The recording was last written to at its capture file's time.
    const std::string capture =
        (std::filesystem::path(state_.WorkFolder) / CaptureFileTitle).string();
    // The capture file's modification time is turned into a UTC day. A missing file, or a time
    // that gmtime_r cannot convert, leaves RecordingDate empty, and the tag is then left out. 16
    // bytes hold the 10 characters of "YYYY-MM-DD" and the terminator.
    struct stat status {};
    std::tm day{};
    char text[16];
    if (::stat(capture.c_str(), &status) == 0 && ::gmtime_r(&status.st_mtime, &day) &&
        std::strftime(text, sizeof text, "%Y-%m-%d", &day) != 0)
        tags.RecordingDate = text;
    return tags;
}

std::vector<std::string> SaveFlow::WorkFilePaths() const {
    std::vector<std::string> paths;
    for (const char* title :
         {CaptureFileTitle, EditFileTitle, ClipFileTitle, SpvFileTitle, TestFileTitle})
        paths.push_back((std::filesystem::path(state_.WorkFolder) / title).string());
    return paths;
}

// Only WAV has checks beyond the empty range. A format with no block size is one the WAV writer
// cannot write, and an estimate at or above WavSizeLimit is refused. Both are refused before the
// dialog opens, so the user is not asked for a path in vain.
bool SaveFlow::MaySave(std::uint32_t from, std::uint32_t to) {
    if (saving_)
        return false;
    if (to < from) {
        dialogs_.message("There is no audio to save.");
        return false;
    }
    if (!SavesAsWav(state_.SaveFormat))
        return true;
    if (!WavBlockBytesOf(state_.SaveFormat)) {
        dialogs_.message(UnsupportedWavFormatMessage(state_.SaveFormat));
        return false;
    }
    if (EstimateWavSize(state_.SaveFormat, from, to) >= WavSizeLimit) {
        dialogs_.message("File size is more 4GB!");
        return false;
    }
    return true;
}

std::optional<std::string> SaveFlow::AskOutputPath(Dialogs::SaveRequest& dialog) {
    ApplySaveFilter(state_.SaveFormat, dialog);
    dialog.folder = state_.OutputFolder;
    const std::optional<Dialogs::SaveAnswer> answer = dialogs_.saveFile(dialog);
    if (!answer)
        return std::nullopt;
    // The chosen folder is stored, and settingsChanged_ is told, as soon as OK is pressed, even if
    // a later check refuses the save.
    state_.OutputFolder = std::filesystem::path(answer->fileName).parent_path().string();
    if (settingsChanged_)
        settingsChanged_();
    return answer->fileName;
}

SaveMessage SaveFlow::RunWriter(const SaveJob& job, SaveProgress& progress) {
    const SaveFormatSettings& format = state_.SaveFormat;
    switch (SaveTypeOf(format)) {
    case SaveType::Wav:
        return WavSave(format, progress).WriteWavFile(job);
    case SaveType::Mp3:
        return MP3Save(format, encoderLibraryPaths_, progress).WriteMp3File(job);
    case SaveType::Flac:
        return SndfileSave(SndfileKind::Flac, format, progress).WriteFile(job);
    case SaveType::Opus:
        return OpusSave(format, progress).WriteFile(job);
    case SaveType::Vorbis:
        return SndfileSave(SndfileKind::Vorbis, format, progress).WriteFile(job);
    }
    // Reached only for a value outside the enum; it gives no message.
    return std::nullopt;
}

bool SaveFlow::RunSave(const SaveJob& job) {
    if (const std::string refusal = SameFileRefusal(job, WorkFilePaths()); !refusal.empty()) {
        dialogs_.message(refusal);
        return false;
    }
    saving_ = true;
    // The progress window is given only the file's name, without its folder.
    progress_.ShowSave(std::filesystem::path(job.OutputPath).filename().string());
    const SaveMessage message = RunWriter(job, progress_);
    // A cancelled writer gives no message, so Cancelled() is what tells a complete file from a
    // cancelled one.
    const bool saved = !message && !progress_.Cancelled();
    progress_.CloseSave();
    saving_ = false;
    if (message)
        dialogs_.message(*message);
    return saved;
}

} // namespace tovrik
