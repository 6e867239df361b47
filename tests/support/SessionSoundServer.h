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
///
/// A server this object stopped is started again when it goes, so a failing test leaves the
/// session as it found it.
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

private:
    bool run(const QString& command);

    QString m_control;
    bool m_stopped = false;
};

} // namespace quorvel::test
