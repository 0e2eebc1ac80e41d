/*
 * Qt versions of the recorder's dialogs: message boxes, an input box, a save dialog, and opening
 * folders, documents and other programs. Each dialog belongs to owner(), the active DialogOwner
 * when there is one, otherwise the window given to the constructor or setParent. A filter of
 * alternating descriptions and patterns separated by '|' becomes Qt name filters through
 * toQtNameFilters, and filterIndexOf maps the filter the user chose back to its 1-based position.
 * desktopUrl accepts either a URL or a file path for QDesktopServices.
 */
#include "recorder/platform/QtDialogs.h"

#include "recorder/platform/WindowPlacement.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace tovrik {

namespace {

const QString BoxTitle = QStringLiteral("Tovrik Recorder");

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Each pattern is offered as written, in lower case and in upper case, without repeats:
// "*.wav;*.Mp3" gives "*.wav *.WAV *.Mp3 *.mp3 *.MP3"; no patterns gives "*".
QString patternsOf(const QString& windowsPatterns) {
    QStringList patterns;
    for (const QString& pattern : windowsPatterns.split(';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        for (const QString& variant : {trimmed, trimmed.toLower(), trimmed.toUpper()})
            if (!variant.isEmpty() && !patterns.contains(variant))
                patterns << variant;
    }
    return patterns.isEmpty() ? QStringLiteral("*") : patterns.join(' ');
}

// A message box sizes itself to its text; a short text would leave the title
// cut in the title bar. A spacer across the box keeps room for the title.
void KeepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // The layout adds its own margins around the spacer, so they are taken off the width the title
    // needs.
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    const int width = WidthForWholeTitle(box, box.windowTitle()) - margins;
    // The spacer gets a new row spanning every column, leaving the existing rows unchanged.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QStringList toQtNameFilters(const std::string& filter) {
    QStringList nameFilters;
    if (filter.empty())
        return nameFilters;
    const QStringList parts = qt(filter).split('|');
    // Descriptions and patterns alternate: "Wave files|*.wav|All|*.*" gives "Wave files (*.wav
    // *.WAV)" and "All (*.*)"; a trailing description without patterns matches "*".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
        nameFilters << parts[i] + " (" + patternsOf(patterns) + ")";
    }
    return nameFilters;
}

int filterIndexOf(const QStringList& nameFilters, const QString& chosen) {
    // The dialog may answer with the filter as shown, without its pattern part.
    for (qsizetype i = 0; i < nameFilters.size(); ++i) {
        const QString& nameFilter = nameFilters[i];
        // The shown form is the text before the last " (", which the name filter itself adds.
        if (chosen == nameFilter || chosen == nameFilter.left(nameFilter.lastIndexOf(" (")))
            return static_cast<int>(i) + 1;
    }
    // Positions are 1-based, and an unknown filter falls back to the first.
    return 1;
}

QUrl desktopUrl(const std::string& pathOrUrl) {
    const QUrl url(qt(pathOrUrl), QUrl::StrictMode);
    // A one-letter scheme would be a drive letter, not a URL.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    // A relative path is resolved against the current directory.
    return QUrl::fromLocalFile(QFileInfo(qt(pathOrUrl)).absoluteFilePath());
}

QtDialogs::QtDialogs(QWidget* parent) : parent_(parent) {}

void QtDialogs::setParent(QWidget* parent) {
    parent_ = parent;
}

QWidget* QtDialogs::owner() const {
    QWidget* modal = DialogOwner::ActiveOwner();
    return modal ? modal : parent_.data();
}

void QtDialogs::message(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, BoxTitle, qt(text), QMessageBox::Ok, owner());
    KeepTitleWhole(box);
    box.exec();
}

bool QtDialogs::askYesNo(const std::string& text) {
    QMessageBox box(QMessageBox::Question, BoxTitle, qt(text), QMessageBox::Yes | QMessageBox::No,
                    owner());
    KeepTitleWhole(box);
    return box.exec() == QMessageBox::Yes;
}

Dialogs::UnsavedAnswer QtDialogs::askSaveDiscardCancel(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, BoxTitle, qt(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner());
    // Enter saves and Escape cancels; any other way of closing the box also answers Cancel.
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    KeepTitleWhole(box);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedAnswer::Save;
    case QMessageBox::Discard:
        return UnsavedAnswer::Discard;
    default:
        return UnsavedAnswer::Cancel;
    }
}

std::string QtDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                const std::string& defaultText) {
    QInputDialog dialog(owner());
    dialog.setWindowTitle(qt(caption));
    // A prompt breaks its lines with carriage returns.
    dialog.setLabelText(qt(prompt).replace(QChar('\r'), QChar('\n')));
    dialog.setTextValue(qt(defaultText));
    dialog.setMinimumWidth(WidthForWholeTitle(dialog, dialog.windowTitle()));
    // Cancelling returns the default text, so the caller sees the same answer as accepting it
    // unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return defaultText;
    return dialog.textValue().toStdString();
}

std::optional<Dialogs::SaveAnswer> QtDialogs::saveFile(const SaveRequest& request) {
    const QStringList nameFilters = toQtNameFilters(request.filter);
    QFileDialog dialog(owner(), QString(), qt(request.folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The descriptions already name their pattern; the widened patterns stay hidden.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFilters);
    dialog.setDefaultSuffix(qt(request.defaultExtension));
    // Cancelling, or accepting with no file selected, answers nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SaveAnswer{dialog.selectedFiles().first().toStdString(),
                      filterIndexOf(nameFilters, dialog.selectedNameFilter())};
}

void QtDialogs::openFolder(const std::string& path) {
    QDesktopServices::openUrl(desktopUrl(path));
}

void QtDialogs::openDocument(const std::string& pathOrUrl) {
    QDesktopServices::openUrl(desktopUrl(pathOrUrl));
}

bool QtDialogs::isInstalled(const std::string& program) {
    // An empty name is never looked up; otherwise the program is searched for on the system's
    // executable path.
    return !program.empty() && !QStandardPaths::findExecutable(qt(program)).isEmpty();
}

bool QtDialogs::startProgram(const std::string& commandLine) {
    // The command line is split with its quoting respected; the first word is the program and the
    // rest its arguments, and an empty line starts nothing.
    QStringList arguments = QProcess::splitCommand(qt(commandLine));
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    // The program runs detached, and the answer only tells whether it could be started.
    return QProcess::startDetached(program, arguments);
}

} // namespace tovrik
