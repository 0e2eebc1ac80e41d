#include "recorder/platform/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>

namespace tovrik {

namespace {

const QString BoxTitle = QStringLiteral("Tovrik Recorder");

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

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

} // namespace

QStringList toQtNameFilters(const std::string& filter) {
    QStringList nameFilters;
    if (filter.empty())
        return nameFilters;
    const QStringList parts = qt(filter).split('|');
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
        if (chosen == nameFilter || chosen == nameFilter.left(nameFilter.lastIndexOf(" (")))
            return static_cast<int>(i) + 1;
    }
    return 1;
}

QUrl desktopUrl(const std::string& pathOrUrl) {
    const QUrl url(qt(pathOrUrl), QUrl::StrictMode);
    // A one-letter scheme would be a drive letter, not a URL.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(qt(pathOrUrl)).absoluteFilePath());
}

QtDialogs::QtDialogs(QWidget* parent) : parent_(parent) {}

void QtDialogs::setParent(QWidget* parent) {
    parent_ = parent;
}

void QtDialogs::message(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, BoxTitle, qt(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::askYesNo(const std::string& text) {
    QMessageBox box(QMessageBox::Question, BoxTitle, qt(text), QMessageBox::Yes | QMessageBox::No,
                    parent_);
    return box.exec() == QMessageBox::Yes;
}

std::string QtDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                const std::string& defaultText) {
    bool accepted = false;
    // A prompt breaks its lines with carriage returns.
    const QString lines = qt(prompt).replace(QChar('\r'), QChar('\n'));
    const QString text = QInputDialog::getText(parent_, qt(caption), lines, QLineEdit::Normal,
                                               qt(defaultText), &accepted);
    return accepted ? text.toStdString() : defaultText;
}

std::optional<Dialogs::SaveAnswer> QtDialogs::saveFile(const SaveRequest& request) {
    const QStringList nameFilters = toQtNameFilters(request.filter);
    QFileDialog dialog(parent_, QString(), qt(request.folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The descriptions already name their pattern; the widened patterns stay hidden.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFilters);
    dialog.setDefaultSuffix(qt(request.defaultExtension));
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

bool QtDialogs::startProgram(const std::string& commandLine) {
    QStringList arguments = QProcess::splitCommand(qt(commandLine));
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

} // namespace tovrik
