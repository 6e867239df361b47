#include "support/SessionSoundServer.h"

#include <QProcess>

namespace quorvel::test {

SessionSoundServer::SessionSoundServer()
    : m_control(qEnvironmentVariable("QUORVEL_TEST_PULSE_CONTROL")) {}

SessionSoundServer::~SessionSoundServer() {
    if (m_stopped)
        start();
}

QString SessionSoundServer::unavailableReason() const {
    return isAvailable() ? QString()
                         : QStringLiteral("not in a desktop session (QUORVEL_TEST_PULSE_CONTROL is not set)");
}

bool SessionSoundServer::stop() {
    m_stopped = true;
    return run(QStringLiteral("stop"));
}

bool SessionSoundServer::start() {
    const bool started = run(QStringLiteral("start"));
    m_stopped = m_stopped && !started;
    return started;
}

bool SessionSoundServer::run(const QString& command) {
    if (!isAvailable())
        return false;
    QProcess control;
    control.setProcessChannelMode(QProcess::ForwardedChannels);
    control.start(m_control, {command});
    if (!control.waitForFinished(30000)) {
        control.kill();
        control.waitForFinished();
        return false;
    }
    return control.exitStatus() == QProcess::NormalExit && control.exitCode() == 0;
}

} // namespace quorvel::test
