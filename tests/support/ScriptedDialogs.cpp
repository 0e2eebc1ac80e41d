/*
 * Each dialog or shell call is appended to calls with its arguments, then answered from the
 * matching queue of answers, oldest first, or with a fixed fallback once that queue is empty. Only
 * message runs a test hook, and only isInstalled leaves no record. Because every call is appended,
 * the order in calls is the order the code asked.
 */
#include "tests/support/ScriptedDialogs.h"

namespace tovrik::test {

namespace {

// Moves out and removes the oldest queued answer, so each answer is used once in the order the
// test queued it. An empty queue is left as it is and gives the fallback.
template <typename T> T takeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

} // namespace

std::vector<std::string> ScriptedDialogs::messages() const {
    std::vector<std::string> texts;
    // Only the first text of each Message call is taken, since message records a single text.
    for (const Call& call : calls)
        if (call.kind == Kind::Message)
            texts.push_back(call.texts.front());
    return texts;
}

void ScriptedDialogs::message(const std::string& text) {
    calls.push_back({Kind::Message, {text}});
    // The hook runs after the call is recorded, so it already finds its own message in calls and
    // messages().
    if (whileMessageShown)
        whileMessageShown(text);
}

bool ScriptedDialogs::askYesNo(const std::string& text) {
    calls.push_back({Kind::AskYesNo, {text}});
    return takeFront(yesNoAnswers, false);
}

Dialogs::UnsavedAnswer ScriptedDialogs::askSaveDiscardCancel(const std::string& text) {
    calls.push_back({Kind::AskSaveDiscardCancel, {text}});
    return takeFront(unsavedAnswers, UnsavedAnswer::Discard);
}

std::string ScriptedDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultText) {
    calls.push_back({Kind::InputBox, {caption, prompt, defaultText}});
    // An empty queue gives nullopt, just as a queued cancel does, and both then fall back to the
    // default text.
    return takeFront(inputAnswers, std::optional<std::string>()).value_or(defaultText);
}

std::optional<Dialogs::SaveAnswer> ScriptedDialogs::saveFile(const SaveRequest& request) {
    // Only these three fields of the request are recorded, in this order.
    calls.push_back({Kind::SaveFile, {request.folder, request.filter, request.defaultExtension}});
    return takeFront(saveAnswers, std::optional<SaveAnswer>());
}

void ScriptedDialogs::openFolder(const std::string& path) {
    calls.push_back({Kind::OpenFolder, {path}});
}

void ScriptedDialogs::openDocument(const std::string& pathOrUrl) {
    calls.push_back({Kind::OpenDocument, {pathOrUrl}});
}

bool ScriptedDialogs::isInstalled(const std::string& program) {
    return installedPrograms.count(program) > 0;
}

bool ScriptedDialogs::startProgram(const std::string& commandLine) {
    calls.push_back({Kind::StartProgram, {commandLine}});
    return takeFront(startProgramResults, true);
}

} // namespace tovrik::test
