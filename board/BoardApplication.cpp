/*
 * Sends every event delivery through DeliverGuarded, so an exception from a handler becomes a
 * critical message box over the active window and the event loop goes on.
 */
#include "board/BoardApplication.h"

#include <QMessageBox>

#include <exception>

namespace tovrik {

bool DeliverGuarded(const std::function<bool()>& deliver,
                    const std::function<void(const QString&)>& showError) {
    try {
        return deliver();
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    // This is reached only after showError returns, so an event whose handler threw counts as not
    // delivered.
    return false;
}

bool BoardApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); },
                          [](const QString& message) {
                              QMessageBox::critical(QApplication::activeWindow(), applicationName(),
                                                    message);
                          });
}

} // namespace tovrik
