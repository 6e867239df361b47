#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quorvel::test {

/// A private session D-Bus for this test process, optionally with GNOME Keyring serving the
/// Secret Service on it (its login keyring created and unlocked with a throw-away password).
///
/// Start it before anything in the process talks to D-Bus: it points DBUS_SESSION_BUS_ADDRESS at
/// the private bus, and the keychain library keeps its first connection for the life of the
/// process. Everything it started is stopped, by process id, when it is destroyed.
class PrivateSecretService {
public:
    enum class Provider { gnomeKeyring, none };

    explicit PrivateSecretService(Provider provider);
    ~PrivateSecretService();

    /// Empty when everything runs; otherwise what failed to start.
    const QString& startError() const { return m_error; }
    /// Locks the keyring's default collection, as a screen lock or a keyring tool would.
    bool lockDefaultCollection();
    /// Where the keyring keeps its files (encrypted), and the folder of everything else started.
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QString m_error;
    QString m_address;
    qint64 m_busPid = 0;
    std::unique_ptr<QProcess> m_keyring;
};

} // namespace quorvel::test
