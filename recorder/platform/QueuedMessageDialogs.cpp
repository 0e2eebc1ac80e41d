/*
 * Wraps another Dialogs so that only message() is deferred, posted to the event loop of the
 * context object's thread. Every other call is forwarded at once and its answer returned
 * unchanged.
 */
#include "recorder/platform/QueuedMessageDialogs.h"

#include <QMetaObject>
#include <QObject>

namespace tovrik {

QueuedMessageDialogs::QueuedMessageDialogs(Dialogs& dialogs, QObject& context)
    : dialogs_(dialogs), context_(context) {}

void QueuedMessageDialogs::message(const std::string& text) {
    // The lambda copies the text because the caller's string may be gone when the queued call
    // runs. It holds the wrapped dialogs by reference, so they must outlive any message still
    // queued.
    QMetaObject::invokeMethod(
        &context_, [&dialogs = dialogs_, text] { dialogs.message(text); }, Qt::QueuedConnection);
}

bool QueuedMessageDialogs::askYesNo(const std::string& text) {
    // A question cannot be queued, because the caller needs its answer before it returns.
    return dialogs_.askYesNo(text);
}

Dialogs::UnsavedAnswer QueuedMessageDialogs::askSaveDiscardCancel(const std::string& text) {
    return dialogs_.askSaveDiscardCancel(text);
}

std::string QueuedMessageDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                           const std::string& defaultText) {
    return dialogs_.inputBox(caption, prompt, defaultText);
}

std::optional<Dialogs::SaveAnswer> QueuedMessageDialogs::saveFile(const SaveRequest& request) {
    return dialogs_.saveFile(request);
}

void QueuedMessageDialogs::openFolder(const std::string& path) {
    dialogs_.openFolder(path);
}

void QueuedMessageDialogs::openDocument(const std::string& pathOrUrl) {
    dialogs_.openDocument(pathOrUrl);
}

bool QueuedMessageDialogs::isInstalled(const std::string& program) {
    return dialogs_.isInstalled(program);
}

bool QueuedMessageDialogs::startProgram(const std::string& commandLine) {
    return dialogs_.startProgram(commandLine);
}

} // namespace tovrik
