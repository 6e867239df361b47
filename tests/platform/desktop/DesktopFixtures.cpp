/*
 * Test helpers that drive real desktop pieces: child processes whose standard output lines are
 * collected and matched by prefix, a dbus-daemon per test whose address reaches children through
 * their environment, X11 queries for the process behind the active window and the keyboard focus,
 * keys injected on the Xvfb keyboard device, and clipboard reads and writes through xclip.
 * FixtureProcess keeps every line read in m_lines, and waitForLine walks forward from m_consumed
 * so each line is matched at most once, while lastLine searches all lines read so far.
 * PrivateBus::start must succeed before connect or environment are useful, since both use the
 * address the daemon prints. Each X11 helper opens and closes its own display connection.
 */
#include "DesktopFixtures.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QTest>

#include "platform/x11/X11FrontWindowReader.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>

namespace quorvel::test {

QString fixtureProgram(const QString& name) {
    // QUORVEL_FIXTURE_DIR comes from the build; the name is joined to it without checking that the
    // file exists.
    return QStringLiteral(QUORVEL_FIXTURE_DIR) + QLatin1Char('/') + name;
}

FixtureProcess::~FixtureProcess() {
    kill();
}

bool FixtureProcess::start(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment) {
    // A second start replaces the QProcess but keeps m_lines and m_consumed, so lines already read
    // from the first process stay visible to lastLine.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    // Separate channels keep standard error out of the lines collected from standard output.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, arguments);
    // Only waits for the launch, up to 5 s; false means the program could not be started.
    return m_process->waitForStarted(5000);
}

void FixtureProcess::readAvailable() {
    if (!m_process)
        return;
    // Only complete lines are taken; a line still missing its newline stays buffered in QProcess
    // until the rest arrives, and trimming drops the newline.
    while (m_process->canReadLine())
        m_lines.append(m_process->readLine().trimmed());
}

// qWaitFor runs the event loop between polls, which is what lets QProcess read new output. With
// lines "READY" and "STATUS Paused" and prefix "STATUS", the result is "Paused" and m_consumed
// moves past that line, so the next call waits for a newer STATUS line. nullopt after the timeout.
std::optional<QByteArray> FixtureProcess::waitForLine(const QByteArray& prefix, int timeoutMs) {
    std::optional<QByteArray> found;
    (void)QTest::qWaitFor(
        [&] {
            readAvailable();
            // Non-matching lines are consumed too, so a later call with a different prefix will
            // not find lines skipped here.
            for (; m_consumed < m_lines.size(); ++m_consumed) {
                if (m_lines.at(m_consumed).startsWith(prefix)) {
                    found = m_lines.at(m_consumed).mid(prefix.size()).trimmed();
                    // Returning skips the loop's increment, so the matched line is counted by
                    // hand.
                    ++m_consumed;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QByteArray> FixtureProcess::lastLine(const QByteArray& prefix) {
    readAvailable();
    // Walks backwards; the i-- > 0 test also handles an empty list. It neither reads nor moves
    // m_consumed.
    for (qsizetype i = m_lines.size(); i-- > 0;) {
        if (m_lines.at(i).startsWith(prefix))
            return m_lines.at(i).mid(prefix.size()).trimmed();
    }
    return std::nullopt;
}

QByteArray FixtureProcess::waitForExit(int timeoutMs) {
    (void)QTest::qWaitFor([&] { return m_process->state() == QProcess::NotRunning; }, timeoutMs);
    return m_process->readAllStandardOutput();
}

void FixtureProcess::kill() {
    // Does nothing if start was never called or the process has ended, so the destructor can call
    // it after an explicit kill.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Asked first, so a server can remove its socket and lock files; forced if it does not go.
        m_process->terminate();
        // Two seconds for a clean exit, then a hard kill waited on for up to 5 s.
        if (!m_process->waitForFinished(2000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

qint64 FixtureProcess::pid() const {
    // 0 when no process was ever started.
    return m_process ? m_process->processId() : 0;
}

PrivateBus::~PrivateBus() {
    // Each named connection is dropped before the daemon goes away.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateBus::start() {
    // --print-address=1 writes the bus address on standard output, where start reads it; --nofork
    // keeps the daemon as this child so the destructor can kill it; the socket goes in the temp
    // folder.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                    QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath()});
    if (!m_daemon.waitForStarted(5000))
        return false;
    (void)QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 5000);
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString& name) {
    // The name is remembered so the destructor can disconnect it; connecting a name twice records
    // it twice.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

QProcessEnvironment PrivateBus::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

bool typeOnPhysicalKeyboard(unsigned long keysym, bool press) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int count = 0;
    // Among extension keyboards, the last whose name contains "Xvfb keyboard" wins; with none, id
    // stays 0 and no event is sent.
    XDeviceInfo* devices = XListInputDevices(display, &count);
    XID id = 0;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == IsXExtensionKeyboard && QByteArray(devices[i].name).contains("Xvfb keyboard"))
            id = devices[i].id;
    }
    if (devices)
        XFreeDeviceList(devices);
    bool sent = false;
    if (XDevice* device = id ? XOpenDevice(display, id) : nullptr) {
        sent = XTestFakeDeviceKeyEvent(display, device, XKeysymToKeycode(display, keysym),
                                       press ? True : False, nullptr, 0, CurrentTime);
        // Flushes the fake event to the server before the device and display are closed.
        XSync(display, False);
        XCloseDevice(display, device);
    }
    XCloseDisplay(display);
    return sent;
}

qint64 inputFocusProcess() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    qint64 pid = 0;
    // Toolkits put the focus on a child of their top-level window; every window of a client
    // shares its pid.
    if (focus != None && focus != PointerRoot) {
        XResClientIdSpec clientQuery{focus, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* values = nullptr;
        // X-Resource reports the client that owns the focus window; only an entry of the PID type
        // supplies the result.
        if (XResQueryClientIds(display, 1, &clientQuery, &count, &values) == Success) {
            for (long i = 0; i < count; ++i) {
                if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID)
                    pid = XResGetClientPid(&values[i]);
            }
            XResClientIdsDestroy(count, values);
        }
    }
    XCloseDisplay(display);
    return pid;
}

bool sessionControl(const QStringList& arguments) {
    // A zero exit code is success; a script that cannot start or crashes gives a nonzero result.
    return QProcess::execute(qEnvironmentVariable("QUORVEL_SESSION_CONTROL"), arguments) == 0;
}

bool waitUntilInFront(qint64 pid, int timeoutMs) {
    // Both queries run on every poll, each opening its own display connection.
    return QTest::qWaitFor([pid] { return activeWindowProcess() == pid && inputFocusProcess() == pid; },
                           timeoutMs);
}

qint64 activeWindowProcess() {
    X11FrontWindowReader reader;
    const auto front = reader.frontWindow();
    // 0 when the reader finds no front window.
    return front ? front->processId : 0;
}

QByteArray clipboardAs(const QString& target) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"), target});
    // The marker keeps a hung xclip apart from an empty clipboard.
    if (!xclip.waitForFinished(10000))
        return QByteArray("<no answer>");
    return xclip.readAllStandardOutput();
}

bool copyWithXclip(const QByteArray& data, const QString& target) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"), target});
    xclip.write(data);
    // Closing stdin tells xclip the data is complete.
    xclip.closeWriteChannel();
    // xclip stays in the background to serve the selection, so its exit alone does not show that
    // the clipboard is set; the data is read back until it matches, for up to 5 s.
    return xclip.waitForFinished(10000) && xclip.exitCode() == 0 &&
           QTest::qWaitFor([&] { return clipboardAs(target) == data; }, 5000);
}

} // namespace quorvel::test
