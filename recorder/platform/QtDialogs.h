// The dialogs-and-shell interface on Qt. Created by the program entry.
#pragma once

#include "recorder/platform/DialogOwner.h"
#include "recorder/platform/Dialogs.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace tovrik {

// "description|pattern|description|pattern..." as Qt's name filters, one per
// pair: "description (patterns)". Patterns separated by ';' become
// space-separated, and each pattern also matches its other letter case,
// because Linux file names are case-sensitive ("*.WAV" finds "a.wav" too).
// A description without a pattern matches every file.
QStringList toQtNameFilters(const std::string& filter);

// The 1-based position of the chosen Qt name filter, given whole or as shown
// without its pattern part; 1 when it is not one of them.
int filterIndexOf(const QStringList& nameFilters, const QString& chosen);

// A URL as such ("https://...", "file:///..."), anything else as a local path.
QUrl desktopUrl(const std::string& pathOrUrl);

// Dialogs and shell through Qt: message boxes, input box, file dialog, the
// desktop's default programs and detached processes. While it exists, every
// window shown while a modal window is open belongs to that modal window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr);

    // The window the dialogs are shown over while no modal window is open;
    // none gives top-level dialogs.
    void setParent(QWidget* parent);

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
    // The modal window open now, else the parent.
    QWidget* owner() const;

    QPointer<QWidget> parent_;
    DialogOwner dialogOwner_;
};

} // namespace tovrik
