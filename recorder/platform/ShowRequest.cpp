// The show request between two starts of the recorder, over QLocalSocket.
#include "recorder/platform/ShowRequest.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace tovrik {
namespace {

// Bounds both the connection and the write in RequestShow, so a later start waits at most about
// two seconds in all.
constexpr int AnswerMilliseconds = 1000;
constexpr char Request[] = "show\n";

} // namespace

ShowRequestListener::ShowRequestListener(const std::string& socketPath, std::function<void()> show,
                                         QObject* parent)
    : QObject(parent), server_(std::make_unique<QLocalServer>()), show_(std::move(show)) {
    const QString path = QString::fromStdString(socketPath);
    // Removes the socket file of a recorder that ended without closing it, so listen does not fail
    // on the existing path.
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path))
        return;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        // Several starts may connect before the signal is handled, so every pending socket is
        // taken.
        while (QLocalSocket* caller = server_->nextPendingConnection()) {
            // The socket deletes itself once the caller has gone, which follows the server's own
            // disconnect below.
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
                // Only a newline is looked for, not the word itself; a read without one is
                // disconnected all the same and shows nothing.
                if (caller->readAll().contains('\n'))
                    show_();
                caller->disconnectFromServer();
            });
        }
    });
}

ShowRequestListener::~ShowRequestListener() {
    // The socket goes with the recorder; the next holder of the lock would
    // replace it anyway.
    if (server_->isListening())
        server_->close();
}

bool RequestShow(const std::string& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(AnswerMilliseconds))
        return false;
    // sizeof counts the terminating zero, hence the minus one: five bytes are sent.
    socket.write(Request, sizeof Request - 1);
    return socket.waitForBytesWritten(AnswerMilliseconds);
}

} // namespace tovrik
