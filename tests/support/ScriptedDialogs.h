// Dialogs and shell that record what was shown and answer as the test chose.
#pragma once

#include "recorder/platform/Dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrik::test {

// Dialogs for tests: records every call in order with the texts it was given
// and answers with what the test queued beforehand. With nothing queued,
// askYesNo answers No, askSaveDiscardCancel Discard (going on as a program
// without the question did), inputBox returns the default text (as if cancelled),
// saveFile is cancelled, and startProgram succeeds.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind {
        Message,
        AskYesNo,
        AskSaveDiscardCancel,
        InputBox,
        SaveFile,
        OpenFolder,
        OpenDocument,
        StartProgram
    };

    // One call as shown. texts holds the call's arguments in order:
    //   Message, AskYesNo,
    //   AskSaveDiscardCancel:         {text}
    //   InputBox:                     {caption, prompt, defaultText}
    //   SaveFile:                     {folder, filter, defaultExtension}
    //   OpenFolder, OpenDocument:     {path}
    //   StartProgram:                 {commandLine}
    struct Call {
        Kind kind;
        std::vector<std::string> texts;
        bool operator==(const Call&) const = default;
    };

    // Answers, each used once in the order queued.
    std::deque<bool> yesNoAnswers;
    std::deque<UnsavedAnswer> unsavedAnswers;
    std::deque<std::optional<std::string>> inputAnswers; // nullopt: cancel
    std::deque<std::optional<SaveAnswer>> saveAnswers;   // nullopt: cancel
    std::deque<bool> startProgramResults;
    // The programs isInstalled finds; asking is not recorded as a call.
    std::set<std::string> installedPrograms;

    // Every call so far, oldest first.
    std::vector<Call> calls;

    // Runs while a message box is shown, as the box's own event loop would
    // run the program's events; the box closes when it returns.
    std::function<void(const std::string& text)> whileMessageShown;

    // The texts of every message box shown, oldest first.
    std::vector<std::string> messages() const;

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
};

} // namespace tovrik::test
