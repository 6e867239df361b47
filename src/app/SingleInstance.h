#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

namespace quorvel {

/// One program per user. The first start holds a lock file in the runtime folder and listens on
/// a local socket beside it; a later start finds the lock held, asks the running program to open
/// its dashboard over the socket and then ends. A lock left by a crashed program (its process is
/// gone) is taken over, so it never blocks a start.
///
///     SingleInstance instance;
///     if (instance.claim() == SingleInstance::Role::secondary) return 0;   // the first one answered
///     connect(&instance, &SingleInstance::activationRequested, ...);
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   ///< this process is the program
        secondary, ///< the running program was asked to open its dashboard
        failed,    ///< neither: `errorText()` says why
    };

    /// `folder` empty: the user's runtime folder ($XDG_RUNTIME_DIR).
    explicit SingleInstance(QString folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Takes the lock or reaches the running program. A program that holds the lock but is not
    /// listening yet (both started at the same moment) is retried for `patience`.
    Role claim(std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
    QString errorText() const { return m_error; }
    QString lockFilePath() const;
    QString socketPath() const;

    static inline const QByteArray openDashboardMessage = QByteArrayLiteral("open-dashboard\n");
    static inline const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

Q_SIGNALS:
    /// Another start asked for the dashboard.
    void activationRequested();

private:
    bool listen();
    bool tellRunningProgram();

    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QString m_error;
};

} // namespace quorvel
