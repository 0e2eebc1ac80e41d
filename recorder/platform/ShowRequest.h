// A later start of the recorder asking the one already running on the same
// work folder to show its window. The running recorder window listens; the
// program entry asks when the work folder is held.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace tovrik {

// Listens on a local socket at `socketPath` (in the work folder, which only
// its user may enter) and runs `show` for each start that asks. The socket of
// a recorder that ended without removing it is replaced: only the holder of
// the work folder's lock listens there. Listening that fails (a path too long
// for a socket) leaves later starts with their message alone.
class ShowRequestListener : public QObject {
public:
    ShowRequestListener(const std::string& socketPath, std::function<void()> show,
                        QObject* parent = nullptr);
    ~ShowRequestListener() override;

private:
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> show_;
};

// Asks the recorder listening at `socketPath` to show its window; false when
// none answered within a second.
bool RequestShow(const std::string& socketPath);

} // namespace tovrik
