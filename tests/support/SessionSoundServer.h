#pragma once

#include <QString>

namespace quorvel::test {

/// The desktop session's sound server (scripts/desktop-session), stopped and started as a desktop
/// does on updates and some resumes.
///
///     SessionSoundServer server;
///     if (!server.isAvailable()) GTEST_SKIP() << server.unavailableReason();
///     ASSERT_TRUE(server.stop());
///     ...
///     ASSERT_TRUE(server.start());   // waits until it answers with the virtual microphone
///     ASSERT_TRUE(server.freeze());  // SIGSTOP: it still accepts connections but answers nothing
///     ASSERT_TRUE(server.thaw());
///
/// A server this object stopped is started again when it goes, and one it froze is let go on,
/// so a failing test leaves the session as it found it.
class SessionSoundServer {
public:
    SessionSoundServer();
    ~SessionSoundServer();
    SessionSoundServer(const SessionSoundServer&) = delete;
    SessionSoundServer& operator=(const SessionSoundServer&) = delete;

    bool isAvailable() const { return !m_control.isEmpty(); }
    QString unavailableReason() const;

    bool stop();
    bool start();
    /// Stops the server's process (SIGSTOP), as a hung server; `thaw` lets it go on (SIGCONT).
    bool freeze();
    bool thaw();

private:
    bool run(const QString& command);
    bool signal(int number);

    QString m_control;
    bool m_stopped = false;
    bool m_frozen = false;
};

} // namespace quorvel::test
