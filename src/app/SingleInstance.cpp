/*
 * Decides whether this process is the one program for the user, using a lock file and a local
 * socket in one folder. claim() tries the lock first. The holder opens a local server that only
 * the user can reach. A start that finds the lock held connects to that server, sends the
 * open-dashboard line and waits for the acknowledgement line. The server answers only that exact
 * line: it acknowledges, emits activationRequested and then disconnects the peer.
 */
#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace quorvel {

namespace {
QString runtimeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}
} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? runtimeFolder() : folder)
    , m_lock(m_folder + QStringLiteral("/quorvel.lock")) {
    // Zero: a lock counts as stale only when its process is gone, never by age.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::lockFilePath() const {
    return m_folder + QStringLiteral("/quorvel.lock");
}

QString SingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/quorvel.socket");
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds patience) {
    QDir().mkpath(m_folder);
    const QDeadlineTimer deadline(patience);
    do {
        // tryLock removes the lock of a process that no longer exists.
        if (m_lock.tryLock(0))
            return listen() ? Role::primary : Role::failed;
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("cannot create the lock file %1").arg(lockFilePath());
            return Role::failed;
        }
        if (tellRunningProgram())
            return Role::secondary;
        // With the default 5000 ms, a holder whose socket refuses at once is asked again about
        // every 50 ms, so up to roughly a hundred times before failed.
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    m_error = QStringLiteral("another Quorvel holds %1 but does not answer").arg(lockFilePath());
    return Role::failed;
}

bool SingleInstance::listen() {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Our lock is held, so a socket file left here belongs to a program that crashed.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(socketPath(), m_server->errorString());
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one fixed request is understood; anything else is dropped unread.
                if (!peer->canReadLine()) {
                    // A peer that sends more than 256 bytes without a newline is cut off, so its
                    // buffer cannot grow without end.
                    if (peer->bytesAvailable() > 256)
                        peer->abort();
                    return;
                }
                if (peer->readLine(256) == openDashboardMessage) {
                    peer->write(acknowledgement);
                    peer->flush();
                    Q_EMIT activationRequested();
                }
                // Every complete line, whether it matches or not, ends the connection; the peer is
                // deleted once it reports disconnected.
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::tellRunningProgram() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(500))
        return false;
    socket.write(openDashboardMessage);
    if (!socket.waitForBytesWritten(1000))
        return false;
    // Waits up to 2000 ms for each chunk until a whole line has arrived. Any timeout or failed
    // step returns false, and claim() then treats the holder as not listening yet.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(2000))
            return false;
    }
    return socket.readLine(16) == acknowledgement;
}

} // namespace quorvel
