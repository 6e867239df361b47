/*
 * Runs the program under test as a child process with a private profile and collects its merged
 * output. The constructor creates the profile folders and an environment that points HOME and the
 * XDG variables into them, and start() launches the program with that environment. readAvailable()
 * splits incoming output into complete lines in m_lines and keeps any unfinished tail in
 * m_partial. waitForLine, hasLine, waitForExit and log all call it first, so each one sees every
 * line received so far.
 */
#include "QuorvelProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

namespace quorvel::test {

// The environment starts as a copy of the test's own, so the display, sound and bus variables pass
// through unchanged; only the entries below are redirected or removed.
QuorvelProcess::QuorvelProcess()
    : m_environment(QProcessEnvironment::systemEnvironment()) {
    const QString root = m_profile.path();
    for (const char* folder : {"home", "config", "data", "cache", "runtime"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder));
    // Limits the runtime folder to its owner, since the XDG base directory rules expect the
    // runtime directory to be accessible by its owner alone.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // Removes these variables so the child does not inherit them from the test's shell; a test
    // that needs them sets them through environment() before start().
    for (const char* name : {"OPENAI_API_KEY", "OPENAI_BASE_URL", "BACKEND_URL", "QT_QPA_PLATFORM"})
        m_environment.remove(QString::fromLatin1(name));
}

QuorvelProcess::~QuorvelProcess() {
    // Uses kill rather than a polite stop, so teardown does not depend on the child handling a
    // signal; the wait of up to 5 s lets it exit before the QProcess is destroyed.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString QuorvelProcess::configFile() const {
    return m_profile.filePath(QStringLiteral("config/Quorvel/Quorvel.conf"));
}

QString QuorvelProcess::storeFile() const {
    return m_profile.filePath(QStringLiteral("data/Quorvel/Quorvel.store"));
}

QString QuorvelProcess::recordingsFolder() const {
    return m_profile.filePath(QStringLiteral("runtime/quorvel"));
}

QString QuorvelProcess::program() {
    return QStringLiteral(QUORVEL_PROGRAM);
}

bool QuorvelProcess::start() {
    // A second call to start() replaces the earlier QProcess object.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_environment);
    // Standard output and standard error share one channel, so readAll() returns both and a log
    // line can come from either stream.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(program(), {});
    return m_process->waitForStarted(5000);
}

void QuorvelProcess::readAvailable() {
    if (!m_process)
        return;
    // Example: m_partial "ab" plus a read of "c\nde" gives "abc\nde". The newline is at index 3,
    // so "abc" is appended to m_lines and m_partial becomes "de".
    m_partial += m_process->readAll();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

std::optional<QByteArray> QuorvelProcess::waitForLine(const QByteArray& text, int timeoutMs) {
    // The loop body runs at least once, so a timeout of 0 still checks the output received so far.
    // qWait runs the event loop so QProcess can take in new data. Each pass searches every line
    // since start, so a line matched by an earlier wait will match again.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        readAvailable();
        for (const QByteArray& line : m_lines) {
            if (line.contains(text))
                return line;
        }
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    // Reads once more so that log() after a failed wait includes any output that arrived late.
    readAvailable();
    return std::nullopt;
}

bool QuorvelProcess::hasLine(const QByteArray& text) {
    readAvailable();
    for (const QByteArray& line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

int QuorvelProcess::waitForExit(int timeoutMs) {
    if (!m_process)
        return -1;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_process->state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    readAvailable();
    // Both outcomes give -1: a child still running at the deadline, and a child that crashed or
    // was killed.
    if (m_process->state() != QProcess::NotRunning || m_process->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process->exitCode();
}

qint64 QuorvelProcess::pid() const {
    return m_process ? m_process->processId() : 0;
}

QByteArray QuorvelProcess::log() {
    readAvailable();
    // Unterminated final output is appended after the joined lines. When there is none, the result
    // ends in '\n'.
    return m_lines.join('\n') + '\n' + m_partial;
}

void QuorvelProcess::terminate() {
    // Sends SIGTERM through POSIX kill and returns at once; waitForExit() is what observes the
    // exit. The check for a positive id keeps the signal from ever going to pid 0, which would
    // mean the whole process group.
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), SIGTERM);
}

} // namespace quorvel::test
