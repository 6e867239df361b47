#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace quorvel::test {

/// A sound server that takes connections and then hangs, standing in for the session's
/// (scripts/desktop-session) at a Unix socket of its own. While it lives, PULSE_SERVER names it,
/// so every new libpulse connection of this process goes to it; the session's address is put back
/// when it goes.
///
///     HangingSoundServer hung(HangingSoundServer::Hang::afterHandshake);
///     if (!hung.isListening()) GTEST_SKIP() << hung.unavailableReason();
///     EXPECT_THROW(PulseAudioInput(), AudioInputError);
///
/// `atOnce` accepts and never answers: the connection never becomes ready. `afterHandshake`
/// relays the handshake (authentication and the client's name) to the session's server, so the
/// connection becomes ready as with a healthy server, and then passes nothing more on: every
/// question stays unanswered.
class HangingSoundServer {
public:
    enum class Hang { atOnce, afterHandshake };

    explicit HangingSoundServer(Hang hang);
    ~HangingSoundServer();
    HangingSoundServer(const HangingSoundServer&) = delete;
    HangingSoundServer& operator=(const HangingSoundServer&) = delete;

    bool isListening() const { return m_listener >= 0; }
    QString unavailableReason() const { return m_unavailable; }
    /// Connections taken so far.
    int connections() const { return m_connections; }

private:
    void serve();

    Hang m_hang;
    QTemporaryDir m_dir;
    QByteArray m_sessionServer;
    QString m_unavailable;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace quorvel::test
