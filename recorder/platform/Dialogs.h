// The dialogs-and-shell interface. Implemented by QtDialogs and the tests'
// ScriptedDialogs; used by every window.
#pragma once

#include <optional>
#include <string>

namespace tovrik {

// Message boxes, input boxes, file dialogs and the desktop shell. Each modal
// call runs its own event loop, so timers keep ticking while it is shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void message(const std::string& text) = 0;
    // Yes/No confirmation; true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    // The desktop's question before unsaved work would be lost, with the
    // buttons Save, Discard and Cancel; closing the box is Cancel.
    enum class UnsavedAnswer { Save, Discard, Cancel };
    virtual UnsavedAnswer askSaveDiscardCancel(const std::string& text) = 0;
    // A single-line input box; cancel returns defaultText.
    virtual std::string inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& defaultText) = 0;
    // A save-file dialog: it opens in `folder` with an empty name, offers the
    // filter's "description|pattern|..." pairs, gives a name typed without an
    // extension the default one, and asks before replacing a file.
    struct SaveRequest {
        std::string folder;
        std::string filter;
        std::string defaultExtension;
        bool operator==(const SaveRequest&) const = default;
    };
    // The chosen file, empty when cancelled. filterIndex is 1-based.
    struct SaveAnswer {
        std::string fileName;
        int filterIndex = 1;
    };
    virtual std::optional<SaveAnswer> saveFile(const SaveRequest& request) = 0;
    // Opens a folder or a document with the desktop's default program.
    virtual void openFolder(const std::string& path) = 0;
    virtual void openDocument(const std::string& pathOrUrl) = 0;
    // Whether a program of that name is installed (found on the search path).
    virtual bool isInstalled(const std::string& program) = 0;
    // Starts a program by command line; false when it could not be started.
    virtual bool startProgram(const std::string& commandLine) = 0;
};

} // namespace tovrik
