// Dialogs whose message boxes wait until the running event handler has
// returned. Used by TFormMain for the messages of its timers.
#pragma once

#include "recorder/platform/Dialogs.h"

class QObject;

namespace tovrik {

// Qt does not fire a timer again while its own handler runs, not even from
// the event loop of a message box that handler opened. A message shown
// through this class is posted to the event loop instead, so it opens once
// the handler has returned and the timer goes on ticking under it. The box
// is dropped if `context` is destroyed first. Every other call goes straight
// to the wrapped dialogs.
class QueuedMessageDialogs : public Dialogs {
public:
    QueuedMessageDialogs(Dialogs& dialogs, QObject& context);

    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    UnsavedAnswer askSaveDiscardCancel(const std::string& text) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override;
    std::optional<SaveAnswer> saveFile(const SaveRequest& request) override;
    void openFolder(const std::string& path) override;
    void openDocument(const std::string& pathOrUrl) override;
    bool isInstalled(const std::string& program) override;
    bool startProgram(const std::string& commandLine) override;

private:
    Dialogs& dialogs_;
    QObject& context_;
};

} // namespace tovrik
