#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace quorvel::test {

/// The real program, started as a user would start it but with a profile of its own: home, XDG
/// config, data, cache and runtime folders in a private temporary folder, the display, sound and
/// bus of the test's desktop session. Its log (standard output and error together) is read line
/// by line while the event loop runs.
class QuorvelProcess {
public:
    QuorvelProcess();
    ~QuorvelProcess();

    /// The profile's environment; change it before `start()`.
    QProcessEnvironment& environment() { return m_environment; }
    QString profilePath(const QString& relative) const { return m_profile.filePath(relative); }
    QString configFile() const;
    QString storeFile() const;
    QString recordingsFolder() const;

    bool start();
    /// Waits for a log line containing `text`; the line.
    std::optional<QByteArray> waitForLine(const QByteArray& text, int timeoutMs = 10000);
    bool hasLine(const QByteArray& text);
    /// Waits for the process to end; its exit status, or -1 when it did not end normally.
    int waitForExit(int timeoutMs = 10000);
    qint64 pid() const;
    QByteArray log();
    void terminate();

    /// The program binary beside the tests.
    static QString program();

private:
    void readAvailable();

    QTemporaryDir m_profile;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    QByteArrayList m_lines;
    QByteArray m_partial;
};

} // namespace quorvel::test
