/*
 * Drives the session's sound server through a control script named by QUORVEL_TEST_PULSE_CONTROL.
 * stop and start run the script with that command; freeze and thaw send SIGSTOP and SIGCONT to the
 * process id read from daemon.pid beside the script. The m_stopped and m_frozen flags record what
 * the test changed, so the destructor thaws and restarts the server.
 */
#include "support/SessionSoundServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace quorvel::test {

SessionSoundServer::SessionSoundServer()
    : m_control(qEnvironmentVariable("QUORVEL_TEST_PULSE_CONTROL")) {}

SessionSoundServer::~SessionSoundServer() {
    if (m_frozen)
        thaw();
    if (m_stopped)
        start();
}

QString SessionSoundServer::unavailableReason() const {
    return isAvailable() ? QString()
                         : QStringLiteral("not in a desktop session (QUORVEL_TEST_PULSE_CONTROL is not set)");
}

bool SessionSoundServer::stop() {
    // Marked before running, so even a failed stop gets a start from the destructor.
    m_stopped = true;
    return run(QStringLiteral("stop"));
}

bool SessionSoundServer::start() {
    const bool started = run(QStringLiteral("start"));
    // Cleared only by a successful start; a failed one leaves the flag for the destructor to
    // retry.
    m_stopped = m_stopped && !started;
    return started;
}

bool SessionSoundServer::freeze() {
    m_frozen = signal(SIGSTOP);
    return m_frozen;
}

bool SessionSoundServer::thaw() {
    const bool thawed = signal(SIGCONT);
    // A failed SIGCONT keeps m_frozen set, so the destructor tries again.
    m_frozen = m_frozen && !thawed;
    return thawed;
}

// The control script keeps the server's process id beside itself.
bool SessionSoundServer::signal(int number) {
    if (!isAvailable())
        return false;
    QFile pidFile(QFileInfo(m_control).dir().filePath(QStringLiteral("daemon.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong(&ok));
    // A missing, empty or non-numeric file gives false; requiring pid > 0 keeps kill from
    // signalling a process group.
    return ok && pid > 0 && ::kill(pid, number) == 0;
}

bool SessionSoundServer::run(const QString& command) {
    if (!isAvailable())
        return false;
    QProcess control;
    // The script's output goes straight to the test's own output.
    control.setProcessChannelMode(QProcess::ForwardedChannels);
    control.start(m_control, {command});
    if (!control.waitForFinished(30000)) {
        // After thirty seconds the script is killed and reaped, and the command counts as failed.
        control.kill();
        control.waitForFinished();
        return false;
    }
    return control.exitStatus() == QProcess::NormalExit && control.exitCode() == 0;
}

} // namespace quorvel::test
