// The board's application object, which shows an exception escaping an event
// handler instead of ending the program. Used by the board's main.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace tovrik {

// Runs deliver and returns its result; an exception escaping it is handed to
// showError with its message instead, and false is returned.
bool DeliverGuarded(const std::function<bool()>& deliver,
                    const std::function<void(const QString&)>& showError);

// The board's application: an exception escaping an event handler is shown
// in an error box and the program goes on.
class BoardApplication : public QApplication {
public:
    BoardApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tovrik
