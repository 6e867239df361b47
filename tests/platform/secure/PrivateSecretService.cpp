/*
 * Starts a private D-Bus session bus from a configuration written into a temporary folder and
 * points this process's DBUS_SESSION_BUS_ADDRESS at it. Unless the provider is none, it also runs
 * a keyring daemon offering the Secret Service on that bus, with its home and runtime folders kept
 * inside the temporary folder. Each failing step sets m_error and returns, so later steps are
 * skipped. The destructor stops the keyring, ends the bus and makes the folder removable again.
 * lockDefaultCollection locks the default collection through the Secret Service API over the same
 * named connection.
 */
#include "platform/secure/PrivateSecretService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <signal.h>

namespace quorvel::test {

namespace {
// The well-known bus name of the Secret Service, polled for at start-up and called by
// lockDefaultCollection.
const QString secretsName = QStringLiteral("org.freedesktop.secrets");
// One named connection shared by the start-up poll and lockDefaultCollection, since connectToBus
// with an existing name returns that connection. The destructor drops it by this name.
const QString probeConnection = QStringLiteral("quorvel-test-secret-service-probe");
} // namespace

PrivateSecretService::PrivateSecretService(Provider provider)
    : m_folder(QDir::tempPath() + QStringLiteral("/quorvel-bus-XXXXXX")) {
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // A bus without service folders: nothing is started on demand, so the only Secret Service is the
    // one started here (the stock session bus would start GNOME Keyring by activation).
    const QString config = m_folder.path() + QStringLiteral("/bus.conf");
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write the bus configuration");
            return;
        }
        // The bus listens on a socket inside the temporary folder and lets any connection own any
        // name and send anywhere.
        file.write(
            QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(m_folder.path())
                .toUtf8());
    }
    QProcess bus;
    // With --fork the started process exits once the daemon runs in the background, so
    // waitForFinished returns. Address and pid both go to standard output and are read back as the
    // first and second lines.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--fork"),
               QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1"),
               QStringLiteral("--print-pid=1")});
    if (!bus.waitForFinished(10000) || bus.exitCode() != 0) {
        m_error =
            QStringLiteral("dbus-daemon did not start: ") + QString::fromUtf8(bus.readAllStandardError());
        return;
    }
    const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() < 2) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return;
    }
    m_address = lines.at(0).trimmed();
    m_busPid = lines.at(1).trimmed().toLongLong();
    // Session-bus connections this process makes from now on reach the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

    // A bus alone is wanted, with no Secret Service on it.
    if (provider == Provider::none)
        return;

    QDir(m_folder.path()).mkpath(QStringLiteral("runtime"));
    QDir(m_folder.path()).mkpath(QStringLiteral("home"));
    // The keyring gets its own runtime, home and data folders inside the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("HOME"), m_folder.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.path() + QStringLiteral("/home/data"));
    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(env);
    // Merged, so the readAll in the error message holds both output and errors.
    m_keyring->setProcessChannelMode(QProcess::MergedChannels);
    m_keyring->start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring->waitForStarted(10000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // The password of the throw-away login keyring goes on standard input, never on a command line.
    m_keyring->write("quorvel-test-keyring\n");
    m_keyring->waitForBytesWritten(5000);
    // Closing standard input ends the password input.
    m_keyring->closeWriteChannel();

    // Polls every 50 ms for up to 15 s until the Secret Service name is registered on the private
    // bus.
    QDBusConnection probe = QDBusConnection::connectToBus(m_address, probeConnection);
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (probe.isConnected() && probe.interface()->isServiceRegistered(secretsName).value())
            return;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("the Secret Service did not appear on the bus: ") +
              QString::fromUtf8(m_keyring->readAll());
}

PrivateSecretService::~PrivateSecretService() {
    QDBusConnection::disconnectFromBus(probeConnection);
    // Asks the keyring to stop, and forces it after 5 s.
    if (m_keyring && m_keyring->state() != QProcess::NotRunning) {
        m_keyring->terminate();
        if (!m_keyring->waitForFinished(5000))
            m_keyring->kill();
        m_keyring->waitForFinished(2000);
    }
    // Nonzero only once the bus started and printed a pid, since a pid that fails to parse reads
    // as 0.
    if (m_busPid > 0) {
        // The keychain library's bus connection closes with the bus, and on that close it ends
        // its process with SIGTERM once the event loop runs again (as it does before a test
        // program exits): the test is over by then, so the signal is ignored.
        ::signal(SIGTERM, SIG_IGN);
        ::kill(pid_t(m_busPid), SIGTERM);
    }
    // The keyring makes its folders read-only; let the temporary folder go.
    QDirIterator it(m_folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Owner read, write and search bits are added to every entry, hidden ones included, so the
    // temporary folder can be removed when its member is destroyed after this body runs.
    while (it.hasNext()) {
        const QString path = it.next();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ReadOwner |
                                        QFile::ExeOwner);
    }
}

// Resolves the default alias to a collection path and asks the Secret Service to lock it. Returns
// false when the alias call fails, when the alias names no collection (path "/"), or when the lock
// call answers with an error.
bool PrivateSecretService::lockDefaultCollection() {
    QDBusConnection probe = QDBusConnection::connectToBus(m_address, probeConnection);
    QDBusMessage read = QDBusMessage::createMethodCall(
        secretsName, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    read << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = probe.call(read);
    if (!collection.isValid() || collection.value().path() == QStringLiteral("/"))
        return false;
    QDBusMessage lock = QDBusMessage::createMethodCall(
        secretsName, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // Lock takes a list of object paths; only the default collection is passed.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
    const QDBusMessage reply = probe.call(lock);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace quorvel::test
