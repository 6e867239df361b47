#pragma once

// Helpers for desktop tests: other processes to paste into and to read from, a private session
// bus, and keys typed on the Xvfb keyboard (which the server treats as the user's own keyboard).

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel::test {

/// Path of a test program built beside the tests ("quorvel_test_textfield").
QString fixtureProgram(const QString& name);

/// A child process whose standard output is read line by line while the event loop runs.
class FixtureProcess {
public:
    FixtureProcess() = default;
    FixtureProcess(const FixtureProcess&) = delete;
    ~FixtureProcess();

    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    /// Waits (running the event loop) for a line starting with `prefix`; returns the rest.
    std::optional<QByteArray> waitForLine(const QByteArray& prefix, int timeoutMs = 10000);
    /// The last line starting with `prefix` seen so far (reads what is available first).
    std::optional<QByteArray> lastLine(const QByteArray& prefix);
    /// Waits for the process to end; its whole remaining output.
    QByteArray waitForExit(int timeoutMs = 10000);
    void kill();
    qint64 pid() const;
    QProcess& process() { return *m_process; }

private:
    void readAvailable();

    std::unique_ptr<QProcess> m_process;
    QList<QByteArray> m_lines;
    qsizetype m_consumed = 0;
};

/// A dbus-daemon of our own, so tests never meet the players of a real session.
class PrivateBus {
public:
    ~PrivateBus();
    bool start();
    QString address() const { return m_address; }
    QDBusConnection connect(const QString& name);
    /// The system environment with DBUS_SESSION_BUS_ADDRESS set to this bus.
    QProcessEnvironment environment() const;

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

/// Presses or releases a key (an X keysym such as XK_Alt_L) on the Xvfb keyboard device.
bool typeOnPhysicalKeyboard(unsigned long keysym, bool press);

/// The pid of the process that owns the window in front, per `_NET_ACTIVE_WINDOW`.
qint64 activeWindowProcess();

/// The pid of the process whose window has the X input focus (where keys go now).
qint64 inputFocusProcess();

/// Changes the running desktop session through its control script ($QUORVEL_SESSION_CONTROL, see
/// scripts/desktop-session): {"panel", "start"}, {"compositor", "off"}... True when it succeeded.
bool sessionControl(const QStringList& arguments);

/// Waits until `pid`'s window is in front and has the keyboard focus: a window marked active
/// may get the focus a moment later, and keys typed meanwhile go elsewhere.
bool waitUntilInFront(qint64 pid, int timeoutMs = 10000);

/// What `xclip -o` gives for the clipboard in `target` ("<no answer>" when it hangs).
QByteArray clipboardAs(const QString& target);

/// Puts `data` on the clipboard as `target`, served by xclip (which serves it from the background
/// until another program takes the clipboard); true once it is there.
bool copyWithXclip(const QByteArray& data, const QString& target);

} // namespace quorvel::test
