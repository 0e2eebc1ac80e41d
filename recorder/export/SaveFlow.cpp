#include "recorder/export/SaveFlow.h"

#include "recorder/core/WorkFiles.h"
#include "recorder/export/MP3Save.h"
#include "recorder/export/SaveFilter.h"
#include "recorder/export/WavSave.h"

#include <filesystem>
#include <utility>

namespace tovrik {

SharedStateProgress::SharedStateProgress(SharedState& state, std::function<void()> letMessagesRun)
    : state_(state), letMessagesRun_(std::move(letMessagesRun)) {}

void SharedStateProgress::Report(float percent) {
    state_.ProgressPercent = percent;
    if (letMessagesRun_)
        letMessagesRun_();
}

bool SharedStateProgress::Cancelled() const {
    return !state_.SaveRunning;
}

SaveFlow::SaveFlow(SharedState& state, Dialogs& dialogs, SaveProgressWindow& progress,
                   std::vector<std::string> encoderLibraryPaths,
                   std::function<void()> settingsChanged)
    : state_(state), dialogs_(dialogs), progress_(progress),
      encoderLibraryPaths_(std::move(encoderLibraryPaths)),
      settingsChanged_(std::move(settingsChanged)) {}

bool SaveFlow::Save(const SaveCommand& command) {
    if (!MaySave(command.From, command.To))
        return false;
    const std::optional<std::string> path = AskOutputPath(*command.Dialog);
    if (!path || saving_ || (command.StillMaySave && !command.StillMaySave()))
        return false;
    if (command.BeforeRun)
        command.BeforeRun();
    const bool saved = RunSave({command.From, command.To, command.Runs(), *path});
    if (command.AfterRun)
        command.AfterRun();
    return saved;
}

std::vector<std::string> SaveFlow::WorkFilePaths() const {
    std::vector<std::string> paths;
    for (const char* title :
         {CaptureFileTitle, EditFileTitle, ClipFileTitle, SpvFileTitle, TestFileTitle})
        paths.push_back((std::filesystem::path(state_.WorkFolder) / title).string());
    return paths;
}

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
    state_.OutputFolder = std::filesystem::path(answer->fileName).parent_path().string();
    if (settingsChanged_)
        settingsChanged_();
    return answer->fileName;
}

bool SaveFlow::RunSave(const SaveJob& job) {
    if (const std::string refusal = SameFileRefusal(job, WorkFilePaths()); !refusal.empty()) {
        dialogs_.message(refusal);
        return false;
    }
    saving_ = true;
    state_.SaveRunning = true;
    state_.ProgressPercent = 0.0f;
    progress_.ShowSave(std::filesystem::path(job.OutputPath).filename().string());
    SharedStateProgress progress(state_, [this] { progress_.LetMessagesRun(); });
    const SaveMessage message =
        SavesAsWav(state_.SaveFormat)
            ? WavSave(state_.SaveFormat, progress).WriteWavFile(job)
            : MP3Save(state_.SaveFormat, encoderLibraryPaths_, progress).WriteMp3File(job);
    // Cancel cleared SaveRunning.
    const bool saved = !message && !progress.Cancelled();
    progress_.CloseSave();
    saving_ = false;
    if (message)
        dialogs_.message(*message);
    return saved;
}

} // namespace tovrik
