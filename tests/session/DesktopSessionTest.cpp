// The desktop session of scripts/desktop-session: a real X display with a window manager that
// manages our windows, and a system tray.
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs xprop on the root window and returns its text output. It returns an empty string if xprop
// has not finished within five seconds.
QString rootProperty(const QString& name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), name});
    if (!xprop.waitForFinished(5000))
        return {};
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

// xprop prints window ids as "0x" hex without leading zeros.
bool listsWindow(const QString& clientList, WId id) {
    const QString hex = QStringLiteral("0x") + QString::number(id, 16);
    // Takes the text after the first '#', which is the id list, splits it on commas and compares
    // each trimmed entry. For example, id 27262979 is written as 0x1a00003.
    const QStringList parts = clientList.section(QLatin1Char('#'), 1).split(QLatin1Char(','));
    for (const QString& part : parts) {
        if (part.trimmed() == hex)
            return true;
    }
    return false;
}

class DesktopSessionTest : public ::testing::Test {
protected:
    // Every test here needs an X display, so without DISPLAY they are skipped instead of failing.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    }
};

TEST_F(DesktopSessionTest, ShownWindowIsManagedByTheWindowManager) {
    // The root window carries _NET_SUPPORTING_WM_CHECK with a window id only while an EWMH window
    // manager runs.
    EXPECT_TRUE(
        rootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).contains(QLatin1String("window id")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvel session check"));
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));

    const WId id = window.winId();
    // The window manager adds new windows to _NET_CLIENT_LIST asynchronously, so the list is
    // polled for up to five seconds. A failure prints the list as it stood.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listsWindow(rootProperty(QStringLiteral("_NET_CLIENT_LIST")), id); }, 5000))
        << rootProperty(QStringLiteral("_NET_CLIENT_LIST")).toStdString();

    // Hiding the window unmaps it, so the window manager should drop it from the client list.
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !listsWindow(rootProperty(QStringLiteral("_NET_CLIENT_LIST")), id); }, 5000));
}

TEST_F(DesktopSessionTest, SystemTrayIsAvailable) {
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
}

} // namespace
